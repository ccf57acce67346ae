// The catalog of known computers: lookup, typed-in entries, removal, its
// saved form and the discovery scans that refresh it.
#include <algorithm>

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "platform/secure_random.hpp"
#include "platform/text.hpp"
#include "stream-player/model/computer_catalog.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/workspace/error_text.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

using namespace std::chrono_literals;

namespace {

constexpr auto kReviewScan = 1s;

// The common base for typed-in computers and placeholders: offline and of manual origin. Callers
// fill in name, platform and address as far as they know them.
PlayerComputer unknownComputer(std::string id) {
  PlayerComputer computer;
  computer.id = std::move(id);
  computer.environment = "PERSONAL";
  computer.origin = ComputerOrigin::manual;
  computer.hostState = "offline";
  return computer;
}

// Only the address and the two ports count, as these decide where a connection goes. A new name or
// platform leaves connections alone.
bool movedOnTheNetwork(const PlayerComputer& before, const PlayerComputer& after) {
  return before.address != after.address || before.controlPort != after.controlPort ||
         before.enginePort != after.enginePort;
}

}  // namespace

bool PlayerWorkspace::sessionOpen(const std::string& id) const { return state_.current()->sessions.contains(id); }

void PlayerWorkspace::select(const std::string& id) {
  if (*selected_.current() != id) set(selected_, id);
}

// Always returns a computer. A desktop context comes first, so its target is shown even if the
// catalog entry has changed or gone; then the catalog, then a placeholder that is not added to the
// list.
PlayerComputer PlayerWorkspace::computer(const std::string& id) const {
  if (const auto context = desktop->context(id)) return context->target.computer;
  for (const PlayerComputer& known : *computers_.current()) {
    if (known.id == id) return known;
  }
  PlayerComputer placeholder = unknownComputer(id);
  placeholder.name = "ZYL Stream Host";
  placeholder.platform = "Belum diketahui";
  return placeholder;
}

std::string PlayerWorkspace::addComputer(const std::string& name, const std::string& address,
                                         std::optional<std::string> platformName) {
  // Each call makes a new random id, and addresses are not compared: typing the same address twice
  // gives two entries. An empty name is replaced by the address.
  PlayerComputer added = unknownComputer(platform::toUpper(platform::uuidV4Lower()));
  added.name = name.empty() ? address : name;
  added.address = address;
  added.platform = platformName ? std::move(*platformName) : std::string(isReview ? "Windows" : "Belum diketahui");
  if (isReview) added.origin = ComputerOrigin::review;
  auto list = *computers_.current();
  list.push_back(added);
  set(computers_, std::move(list));
  set(selected_, added.id);
  persistComputers();
  return added.id;
}

// Refuses an open session, an empty name and an unknown id by returning `false`, with list and
// saved catalog unchanged. The list is edited as a copy and published whole.
bool PlayerWorkspace::editComputerMetadata(const std::string& id, const std::string& name,
                                           const std::string& platform) {
  if (sessionOpen(id) || name.empty()) return false;
  auto list = *computers_.current();
  const auto entry = std::find_if(list.begin(), list.end(), [&](const PlayerComputer& known) { return known.id == id; });
  if (entry == list.end()) return false;
  entry->name = name;
  entry->platform = platform;
  set(computers_, std::move(list));
  persistComputers();
  return true;
}

void PlayerWorkspace::removeComputer(const std::string& id) {
  if (sessionOpen(id)) return;
  // A request still under way is cancelled before its entry disappears. An open session never gets
  // this far, because the check above leaves the computer in place.
  cancelRequest(id);
  auto list = *computers_.current();
  std::erase_if(list, [&](const PlayerComputer& known) { return known.id == id; });
  set(computers_, std::move(list));
  // Done after the new list is published, because the selection is chosen from the current list.
  if (*selected_.current() == id) selectPresentOrFirst();
  persistComputers();
}

// Keeps a selection that is still listed, otherwise takes the first entry, or an empty id when the
// list is empty. With A, B and C listed and B selected, removing B selects A.
void PlayerWorkspace::selectPresentOrFirst() {
  const auto& list = *computers_.current();
  const std::string& current = *selected_.current();
  if (std::any_of(list.begin(), list.end(), [&](const PlayerComputer& known) { return known.id == current; })) return;
  set(selected_, list.empty() ? std::string() : list.front().id);
}

void PlayerWorkspace::persistComputers() {
  if (isReview) return;
  const std::optional<std::string> data = ComputerCatalog::encode(*computers_.current());
  // A catalog that cannot be encoded is not written, so the last saved form stays.
  if (!data) return;
  defaults.set(kComputersKey, *data);
}

// The result shares ownership of the running connections, so they stay alive for the caller even
// if `peers` drops them meanwhile.
std::map<std::string, std::shared_ptr<PlayerPeerConnection>> PlayerWorkspace::busyPreflights() const {
  std::map<std::string, std::shared_ptr<PlayerPeerConnection>> busy;
  for (const auto& [id, peer] : peers) {
    if (peer->running()) busy.emplace(id, peer);
  }
  return busy;
}

// The flag is set before the work starts, so a second call during a search does nothing. Both
// paths have to clear it again, or no later search could run.
void PlayerWorkspace::search() {
  if (*searching_.current()) return;
  set(searching_, true);
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  if (isReview) {
    // Review mode shows a search for one second without scanning. The weak pointer lets the
    // workspace go before the timer fires.
    platform::MainQueue::after(kReviewScan, [weak] {
      if (const auto workspace = weak.lock()) workspace->set(workspace->searching_, false);
    });
    return;
  }
  discoveryTask = discoveryTaskBody(weak);
}

PlayerWorkspace::Task<> PlayerWorkspace::discoveryTaskBody(std::weak_ptr<PlayerWorkspace> weak) {
  Scanner scan;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    // The scanner is copied out, so the workspace is not held while the scan runs.
    scan = self->scanner;
  }
  std::optional<core::ZYLDiscoverySnapshot> snapshot;
  std::exception_ptr failure;
  try {
    snapshot = co_await scan();
  } catch (...) {
    // The error is kept for later because a coroutine cannot wait inside a catch handler, and the
    // stop check below has to be awaited.
    failure = std::current_exception();
  }
  const bool cancelled = co_await platform::task::stopRequested();
  const auto self = weak.lock();
  if (!self) co_return;
  // A cancelled scan reports neither hosts nor a failure, but the search flag is still cleared
  // below.
  if (!cancelled && snapshot) self->discoveryFound(*snapshot);
  if (!cancelled && !snapshot) self->discoveryFailed(failure);
  // Cleared after the results are in, so whoever waits for the search to end finds the updated
  // list. The reset comes last, since it drops the handle to this very task.
  self->set(self->searching_, false);
  self->discoveryTask.reset();
}

void PlayerWorkspace::discoveryFound(const core::ZYLDiscoverySnapshot& snapshot) {
  // The hook sees the scan result before it is merged into the catalog.
  if (discovered) discovered(snapshot);
  const std::vector<PlayerComputer> before = *computers_.current();
  std::vector<PlayerComputer> merged = ComputerCatalog::merge(snapshot.hosts, before);
  // Compares each known computer with its merged entry; those that vanished or kept their address
  // and ports are skipped. For one that moved, the old peer connection is dropped, and its desktop
  // request is cancelled unless a session is open.
  for (const PlayerComputer& old : before) {
    const auto now = std::find_if(merged.begin(), merged.end(), [&](const PlayerComputer& known) { return known.id == old.id; });
    if (now == merged.end() || !movedOnTheNetwork(old, *now)) continue;
    dropPeer(old.id);
    if (!sessionOpen(old.id)) desktop->cancel(old.id);
  }
  set(computers_, std::move(merged));
  // The merge may have removed the selected computer, so the selection is checked against the new
  // list.
  selectPresentOrFirst();
  persistComputers();
}

// Merges an empty host list, as if the scan had found nobody, but does not write the saved
// catalog. The alert needs an open manager window; without one the failure is not shown.
void PlayerWorkspace::discoveryFailed(std::exception_ptr error) {
  set(computers_, ComputerCatalog::merge({}, *computers_.current()));
  if (windows->isOpen("manager"))
    windows->sheetAlert("manager", "Host tidak dapat dijangkau", errorText(error), {"Kembali"}, [](std::size_t) {});
}

}  // namespace zyl::player
