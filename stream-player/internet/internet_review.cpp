// The three ways a review panel opens: this host offering its screen, this
// player connecting, and a host's invitation to this player.
#include <algorithm>
#include <utility>

#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/records/json_text.hpp"

namespace zyl::player {
namespace {

// Copies the streaming part out of the current preferences snapshot. A coordinator without a
// player workspace gets default-constructed preferences, so a review can still open with a
// quality.
PlayerStreamingPreferences savedQuality(const std::shared_ptr<PlayerWorkspace>& player) {
  return player ? player->preferences.current()->streaming : PlayerStreamingPreferences{};
}

// Searches a single snapshot of the client's device list, which `devices` keeps alive during the
// search. The result is a copy, so a caller can hold it across an await even if the client
// publishes a new list meanwhile. nullopt means that the id is not in the current snapshot.
std::optional<InternetDevice> deviceIn(const InternetClient& client, const std::string& id) {
  const auto devices = client.devices.current();
  const auto found =
      std::find_if(devices->begin(), devices->end(), [&id](const InternetDevice& device) { return device.id == id; });
  if (found == devices->end()) return std::nullopt;
  return *found;
}

}  // namespace

// A panel that is still held but no longer visible does not block, so `panel` need not be cleared
// when its window goes away.
bool InternetSessions::reviewBlocked() const { return linking_ || *busy_.current() || (panel && panel->visible()); }

void InternetSessions::reviewHost(const std::string& deviceID, const std::any& parent) {
  if (reviewBlocked() || !hostClient->acceptingRequests()) return;
  const auto device = deviceIn(*hostClient, deviceID);
  // A device record without native capabilities counts as not supporting host-initiated requests.
  // The call then ends silently and leaves `detail` as it was.
  if (!device || !device->nativeCapabilities || !device->nativeCapabilities->hostInitiatedRequests) return;
  ConnectReview::Opening opening;
  opening.peer = *device;
  opening.direction = StreamingRequestDirection::host;
  linkAndReview(weak_from_this(), std::move(opening), parent, true);
}

void InternetSessions::review(const std::string& deviceID, const std::any& parent, std::optional<Json> expectedPair) {
  if (reviewBlocked()) return;
  const auto device = deviceIn(*playerClient, deviceID);
  if (!device) return;
  // Clears the last status before linking; reviewHost() leaves that to linkAndReview(), which does
  // it once the link has succeeded.
  setDetail("");
  ConnectReview::Opening opening;
  opening.peer = *device;
  opening.direction = StreamingRequestDirection::player;
  opening.expectedPair = std::move(expectedPair);
  linkAndReview(weak_from_this(), std::move(opening), parent, false);
}

void InternetSessions::reviewIntent(const Json& intent, const InternetDevice& peer, const std::any& parent) {
  setDetail("");
  ConnectReview::Opening opening;
  opening.peer = peer;
  opening.direction = StreamingRequestDirection::incomingHost;
  // A source that is missing or not an object is left out and the panel still opens, since
  // `opening.intent` carries the intent as received.
  if (intent.is_object()) {
    const auto source = intent.find("source");
    if (source != intent.end() && source->is_object()) opening.source = *source;
  }
  opening.intent = intent;
  openReview(std::move(opening), parent);
}

// Waits for both accounts, links them and then opens the panel. The coordinator is locked only
// between awaits, so a slow account call does not keep it alive; the clients are held strongly
// because the awaited calls run on them.
InternetSessions::Task<> InternetSessions::linkAndReview(std::weak_ptr<InternetSessions> weak,
                                                         ConnectReview::Opening opening, std::any parent,
                                                         bool readSource) {
  std::shared_ptr<InternetClient> hostClient;
  std::shared_ptr<InternetClient> playerClient;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    self->linking_ = true;
    hostClient = self->hostClient;
    playerClient = self->playerClient;
  }
  bool linked = false;
  try {
    const auto hostAccount = co_await hostClient->account();
    const auto playerAccount = co_await playerClient->account();
    const auto self = weak.lock();
    if (!self) co_return;
    self->engine_.link(*hostAccount, *playerAccount);
    // Read inside the try so that a throwing snapshot ends like a failed link: `linked` stays
    // false and "unavailable" is shown.
    if (readSource) opening.source = self->host->sourceSnapshot();
    linked = true;
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
  }
  const auto self = weak.lock();
  if (!self) co_return;
  // Cleared before the outcome is examined, so a failed link leaves the user free to try again.
  self->linking_ = false;
  if (!linked) {
    self->setDetail(text("unavailable"));
    co_return;
  }
  if (readSource) self->setDetail("");
  self->openReview(std::move(opening), parent);
}

// Unlike the reviews, pairing does not look at `busy`; a link in progress or a visible panel stops
// it.
void InternetSessions::pairing(InternetPairingModel::Mode mode, InternetRole role, const std::any& parent) {
  if (linking_ || (panel && panel->visible())) return;
  linkAndPair(weak_from_this(), mode, role, parent);
}

InternetSessions::Task<> InternetSessions::linkAndPair(std::weak_ptr<InternetSessions> weak,
                                                       InternetPairingModel::Mode mode, InternetRole role,
                                                       std::any parent) {
  std::shared_ptr<InternetClient> hostClient;
  std::shared_ptr<InternetClient> playerClient;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    self->linking_ = true;
    hostClient = self->hostClient;
    playerClient = self->playerClient;
  }
  bool linked = false;
  try {
    const auto hostAccount = co_await hostClient->account();
    const auto playerAccount = co_await playerClient->account();
    const auto self = weak.lock();
    if (!self) co_return;
    self->engine_.link(*hostAccount, *playerAccount);
    linked = true;
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
  }
  const auto self = weak.lock();
  if (!self) co_return;
  self->linking_ = false;
  if (!linked) {
    self->setDetail(text("unavailable"));
    co_return;
  }
  // Both accounts were linked above, but the model works on one client, the one of the requested
  // role.
  auto model = InternetPairingModel::create(mode, role == InternetRole::host ? hostClient : playerClient, self);
  if (mode == InternetPairingModel::Mode::connectCode) {
    // The parent is the windows' own handle; they pass one that does not own the window.
    model->reviewPair = [weak, parent](const Json& record) {
      const auto coordinator = weak.lock();
      const auto* target = textAt(record, "target_id");
      // The paired record becomes the expected pair of the review. review() applies its own guard,
      // so this opens nothing while the pairing panel is still visible.
      if (coordinator && target) coordinator->review(*target, parent, record);
    };
  }
  if (!self->reviewHooks.openPairing) co_return;
  self->panel = self->reviewHooks.openPairing(*self, std::move(model), parent);
}

// The quality is read here, just before the panel is built, so preferences changed during the link
// are picked up. Without a hook the previous `panel` stays in place.
void InternetSessions::openReview(ConnectReview::Opening opening, const std::any& parent) {
  if (!reviewHooks.openPanel) return;
  opening.quality = savedQuality(player);
  panel = reviewHooks.openPanel(*this, std::move(opening), parent);
}

}  // namespace zyl::player
