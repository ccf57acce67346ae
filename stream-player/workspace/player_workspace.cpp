/*
 * Sets up the workspace: create() builds the object, starts the codec inspection outside review,
 * wires the desktop sessions' callbacks, then loads what was stored and selects the first
 * computer. Wiring waits until a shared pointer owns the object, because the callbacks hold it
 * weakly. Stored data is checked before use, and a failed read is logged and leaves the field
 * empty, so a damaged store does not stop the launch. Published fields are changed through set(),
 * which also moves the counter that observeChanges() listens to.
 */
#include "stream-player/workspace/player_workspace.hpp"

#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-player/model/computer_catalog.hpp"

namespace zyl::player {

using platform::Json;

namespace {

constexpr double kScanSeconds = 1.5;
constexpr std::string_view kLogCategory = "player";

PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> scanLocalNetwork() {
  // get() blocks its thread until the scan ends, so the scan runs off the main thread and the
  // coroutine only awaits it.
  auto scan = [] { return core::ZYLDiscoveryClient::scan(kScanSeconds).get(); };
  co_return co_await platform::task::offMain(scan);
}

// The review origin marks the entry as one that persistComputers() leaves out of the saved
// catalog.
PlayerComputer sample(std::string id, std::string name, std::string address, std::string platform,
                      std::string environment, bool online) {
  PlayerComputer computer;
  computer.id = std::move(id);
  computer.name = std::move(name);
  computer.address = std::move(address);
  computer.platform = std::move(platform);
  computer.environment = std::move(environment);
  computer.online = online;
  computer.origin = ComputerOrigin::review;
  computer.hostState = "offline";
  return computer;
}

// All or nothing: 256 entries pass and 257 do not, a key may have 1 to 512 bytes, and a single
// value that is not a boolean refuses the whole map.
bool usableAutoJoin(const Json& map) {
  if (!map.is_object() || map.size() > PlayerWorkspace::kAutoJoinLimit) return false;
  for (const auto& [key, value] : map.items()) {
    if (key.empty() || key.size() > PlayerWorkspace::kAutoJoinKeyBytes || !value.is_boolean()) return false;
  }
  return true;
}

}  // namespace

PlayerWorkspace::Scanner PlayerWorkspace::localScanner() { return scanLocalNetwork; }

// Review mode has a suite of its own, so what it stores stays apart from the player's real
// computers and preferences.
platform::UserDefaults PlayerWorkspace::suite(bool review, const std::filesystem::path& folder) {
  return platform::UserDefaults(review ? kReviewSuite : kSuite, folder);
}

std::vector<PlayerComputer> PlayerWorkspace::reviewComputers() {
  // The order counts: create() selects the first entry, "review-lab". The addresses belong to a
  // range reserved for documentation and name no real computer.
  return {sample("review-lab", "WINDOWS-LAB", "192.0.2.10", "Windows", "LAB", true),
          sample("review-studio", "MAC-STUDIO", "192.0.2.20", "macOS", "PERSONAL", true),
          sample("review-office", "WINDOWS-OFFICE", "192.0.2.30", "Windows", "PRODUKSI", false)};
}

PlayerWorkspace::PlayerWorkspace(Passkey, bool review, platform::UserDefaults defaults, std::uint16_t desktopPort,
                                 Scanner scanner)
    : desktop(DesktopSessions::create(desktopPort)),
      defaults(std::move(defaults)),
      scanner(scanner ? std::move(scanner) : localScanner()),
      isReview(review) {
  // Both hooks are plain fields set to the process's own codec inspection, so a caller can replace
  // them after create().
  inspectionChecking = [] { return host::RuntimeVideoCapabilities::inspectionChecking(); };
  detectDecoders = [](const host::RuntimeCodecProfile& profile) {
    return host::RuntimeVideoCapabilities::detect(profile, false, true, false);
  };
}

std::shared_ptr<PlayerWorkspace> PlayerWorkspace::create(bool review, platform::UserDefaults defaults,
                                                         std::uint16_t desktopPort, Scanner scanner,
                                                         StartInspection startInspection) {
  // The constructor is public only so that make_shared can reach it; the private Passkey keeps
  // other code from calling it.
  auto workspace = std::make_shared<PlayerWorkspace>(Passkey(), review, std::move(defaults), desktopPort,
                                                     std::move(scanner));
  if (!review) {
    try {
      if (startInspection)
        startInspection();
      else
        host::RuntimeVideoCapabilities::prepareStartup(false, std::nullopt);
    } catch (const std::exception& error) {
      // A failed inspection start is logged and the workspace is still made.
      platform::log::error(kLogCategory, std::string("codec inspection did not start: ") + error.what());
    }
  }
  // weak_from_this() gives an empty pointer until a shared pointer owns the object, so this cannot
  // move into the constructor; the handlers would then do nothing.
  workspace->installHandlers();
  workspace->installSettingsGuard();
  workspace->installCaptureRun();
  workspace->loadComputers();
  workspace->loadAutoJoin();
  const auto& computers = *workspace->computers_.current();
  // Must follow loadComputers(), which fills the list. An empty catalog selects "", the value for
  // no selection.
  workspace->set(workspace->selected_, computers.empty() ? std::string() : computers.front().id);
  return workspace;
}

void PlayerWorkspace::installHandlers() {
  // The workspace owns `desktop`, which stores these handlers. A strong pointer in them would
  // close a cycle and keep both alive for good.
  std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  desktop->localPreferences = [weak] {
    const auto workspace = weak.lock();
    // This handler must return a value, so it answers with default preferences once the workspace
    // is gone.
    return workspace ? workspace->localPreferences() : PlayerStreamingPreferences{};
  };
  desktop->smartPreflightFailed = [weak](const std::string& text, std::function<void()> retry) {
    if (const auto workspace = weak.lock()) workspace->smartPreflightFailed(text, std::move(retry));
  };
  desktop->changed = [weak](const std::string& id, const std::string& text) {
    if (const auto workspace = weak.lock()) workspace->sessionChanged(id, text);
  };
  desktop->ready = [weak](const std::string& id, const std::string& source) {
    if (const auto workspace = weak.lock()) workspace->sessionReady(id, source);
  };
  desktop->featuresChanged = [weak](const std::string& id, std::shared_ptr<SessionFeatures> features) {
    if (const auto workspace = weak.lock()) workspace->sessionFeaturesChanged(id, std::move(features));
  };
  desktop->ended = [weak](const std::string& id, const std::string& word) {
    if (const auto workspace = weak.lock()) workspace->sessionEnded(id, word);
  };
  desktop->localChanged = [weak] {
    // The refresh is a task, kept in localRefresh_ until the next change puts its own there.
    if (const auto workspace = weak.lock()) workspace->localRefresh_ = workspace->refreshLocalRecords();
  };
}

void PlayerWorkspace::loadComputers() {
  if (isReview) {
    set(computers_, reviewComputers());
    return;
  }
  std::optional<std::string> data;
  try {
    // `data` stays empty when nothing is stored, when the value is not text and when the read
    // throws; decode() gets it in each case.
    const std::optional<Json> stored = defaults.object(kComputersKey);
    if (stored && stored->is_string()) data = stored->get<std::string>();
    if (stored && !stored->is_string()) platform::log::notice(kLogCategory, "stored computers are not data; ignored");
  } catch (const std::exception& error) {
    platform::log::error(kLogCategory, std::string("stored computers unreadable: ") + error.what());
  }
  std::vector<PlayerComputer> list = ComputerCatalog::decode(data);
  // A stored "[]" is a proper empty catalog and is not logged; any other text that gives no
  // computers is.
  if (data && list.empty() && *data != "[]")
    platform::log::notice(kLogCategory, "stored computers do not decode; starting with none");
  set(computers_, std::move(list));
}

void PlayerWorkspace::loadAutoJoin() {
  try {
    const std::optional<Json> stored = defaults.object(kAutoJoinKey);
    if (!stored) return;
    if (!usableAutoJoin(*stored)) {
      platform::log::notice(kLogCategory, "stored auto-join choices are malformed; ignored");
      return;
    }
    // Reached only after the whole map has passed the check, so get<bool>() meets booleans only.
    for (const auto& [key, value] : stored->items()) internetAutoJoin[key] = value.get<bool>();
  } catch (const std::exception& error) {
    // Drops entries copied before the failure, so that no partial set of choices stays in force.
    internetAutoJoin.clear();
    platform::log::error(kLogCategory, std::string("stored auto-join choices unreadable: ") + error.what());
  }
}

platform::Published<std::uint64_t>::Subscription PlayerWorkspace::observeChanges(std::function<void()> observer) {
  // Posting to the main queue, even from the main thread, means the observer never runs inside
  // set(). It gets no value and has to read the fields it needs.
  return changes_.observe([](std::function<void()> task) { platform::MainQueue::async(std::move(task)); },
                          [observer = std::move(observer)](const auto&) { observer(); });
}

// Reads the saved preferences, so edits in the draft do not reach a session before they are saved.
PlayerStreamingPreferences PlayerWorkspace::localPreferences() const { return preferences_.current()->streaming; }

}  // namespace zyl::player
