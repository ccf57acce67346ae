// Binding pads to player slots, announcing them to the host and the
// published controller list.
#include "stream-ui/controllers/game_controller_runtime.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "platform/main_queue.hpp"
#include "platform/text.hpp"
#include "stream-ui/controllers/input_values.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace gamepad = platform::gamepad;

namespace {

// kPresence and kDescription are passed to send() as the kind, kPresent and kGone as the action of
// a kPresence message. A description carries the controller type as its action.
constexpr std::uint8_t kPresence = 6;
constexpr std::uint8_t kDescription = 8;
constexpr std::uint8_t kPresent = 1;
constexpr std::uint8_t kGone = 2;

// Changes only the bytes A to Z, whatever the locale, so UTF-8 text in a vendor name passes
// through intact.
std::string asciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

}  // namespace

// The runtime has to be owned by a shared_ptr: its handlers reach it through weak_from_this(),
// which would be empty otherwise, and they would then do nothing.
std::shared_ptr<ZYLGameControllerRuntime> ZYLGameControllerRuntime::create(ControllersChanged controllersChanged,
                                                                           SendInput sendInput, Settings settings,
                                                                           ZYLControllerPlatform platform) {
  return std::make_shared<ZYLGameControllerRuntime>(ConstructionKey{}, std::move(controllersChanged),
                                                    std::move(sendInput), std::move(settings), std::move(platform));
}

ZYLGameControllerRuntime::ZYLGameControllerRuntime(ConstructionKey, ControllersChanged controllersChanged,
                                                   SendInput sendInput, Settings settings,
                                                   ZYLControllerPlatform platform)
    : controllersChanged_(std::move(controllersChanged)),
      sendInput_(std::move(sendInput)),
      settings_(std::move(settings)),
      platform_(std::move(platform)) {}

// Only cancels the tasks and sends nothing to the host; the messages that close a session come
// from endSession().
ZYLGameControllerRuntime::~ZYLGameControllerRuntime() {
  for (const auto& [id, task] : mouseToggleTasks_) task.cancel();
  if (mouseTickTask_) mouseTickTask_->cancel();
  for (const auto& [id, task] : playerLEDTasks_) task.cancel();
}

void ZYLGameControllerRuntime::send(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t valueX,
                                    std::int32_t valueY, std::uint8_t player) const {
  if (sendInput_) sendInput_(kind, action, code, valueX, valueY, player);
}

// An absent vendor name and one made only of whitespace both give the fallback.
std::string ZYLGameControllerRuntime::displayName(const gamepad::GamepadSource& pad) {
  const auto vendor = pad.vendorName();
  std::string name = vendor ? platform::trimWhitespace(*vendor) : std::string();
  return name.empty() ? "Game Controller" : name;
}

ZYLGameControllerRuntime::Pad ZYLGameControllerRuntime::padOf(const ZYLControllerID& id) const {
  for (auto& pad : platform_.system->sources()) {
    if (pad->identityText() == id) return pad;
  }
  return nullptr;
}

// Asks for this very slot: a pad since moved to another one fails the test, which stops handlers
// and output meant for the old slot.
bool ZYLGameControllerRuntime::holds(const ZYLControllerID& id, std::uint8_t player) const {
  const auto found = players_.find(id);
  return found != players_.end() && found->second == player;
}

void ZYLGameControllerRuntime::start() {
  if (started_) return;
  started_ = true;
  auto& center = platform::NotificationCenter::defaultCenter();
  const Weak weak = weak_from_this();
  // Each notification only posts its work: it may come from inside a poll.
  const auto observe = [&](const char* name, void (ZYLGameControllerRuntime::*work)()) {
    observers_.push_back(center.addObserver(name, [weak, work](const std::string&, const platform::UserInfo&) {
      // The second weak capture matters too, as the runtime may be gone by the time the main queue
      // runs the work.
      platform::MainQueue::async([weak, work] {
        if (const auto self = weak.lock()) ((*self).*work)();
      });
    }));
  };
  observe(gamepad::kGamepadDidConnect, &ZYLGameControllerRuntime::reload);
  observe(gamepad::kGamepadDidDisconnect, &ZYLGameControllerRuntime::reload);
  observe(gamepad::kKeyboardDidConnect, &ZYLGameControllerRuntime::bindKeyboard);
  observe(gamepad::kKeyboardDidDisconnect, &ZYLGameControllerRuntime::releaseKeyboard);
  // The observers are in place before this first scan, so a pad that connects around it still
  // causes another reload. A second start() returns early, which keeps each observer registered
  // once.
  reload();
  bindKeyboard();
  if (platform_.watch) platform_.watch->start();
  gamepad::ElementWatch::startWirelessDiscovery();
}

// Departed pads are handled first so that their slots are free for new ones in the same pass. If
// the pad in slot 1 has gone while slot 2 is held, a new pad takes slot 1 at once.
void ZYLGameControllerRuntime::reload() {
  const auto pads = platform_.system->sources();
  const auto attached = [&](const ZYLControllerID& id) {
    return std::any_of(pads.begin(), pads.end(), [&](const Pad& pad) { return pad->identityText() == id; });
  };
  // Walks a copy because the body erases from players_.
  for (const auto& [id, player] : std::map(players_)) {
    if (attached(id)) continue;
    // Comes before the presence message, so the host receives the releases while the slot is still
    // as it knew it.
    removeController(id, player);
    players_.erase(id);
    lastActivity_.erase(id);
    send(kPresence, settings_().automaticGamepad ? kGone : kPresent, 0, 0, 0, player);
  }
  for (const auto& pad : pads) {
    const ZYLControllerID id = pad->identityText();
    if (!pad->hasExtendedProfile() || players_.contains(id)) continue;
    std::optional<std::uint8_t> slot;
    // Finds the lowest free slot; pads that already hold one keep it.
    for (std::uint8_t player = 1; player <= kPlayerSlots && !slot; ++player) {
      if (std::none_of(players_.begin(), players_.end(), [&](const auto& entry) { return entry.second == player; })) {
        slot = player;
      }
    }
    if (!slot) continue;  // waits for a free slot and a later reload
    players_[id] = *slot;
    bind(*pad, id, *slot);
    // Outside a session the pad is bound without telling the host; beginSession() announces it
    // later.
    if (sessionActive_) announce(*pad, *slot);
  }
  publish();
}

// Drops what the runtime keeps for this pad and ends held input on the host. The slot itself and
// the last activity are left to reload().
void ZYLGameControllerRuntime::removeController(const ZYLControllerID& id, std::uint8_t player) {
  if (const auto task = playerLEDTasks_.find(id); task != playerLEDTasks_.end()) {
    task->second.cancel();
    playerLEDTasks_.erase(task);
  }
  if (const auto haptics = haptics_.find(id); haptics != haptics_.end()) {
    haptics->second->stop();
    haptics_.erase(haptics);
  }
  originalPlayerIndices_.erase(id);
  lastMotion_.erase(id);
  // Null once the pad is detached; then there is no device left to switch off and only the
  // bookkeeping goes on.
  if (const auto pad = padOf(id)) {
    if (platform_.watch) platform_.watch->clearMotion(*pad);
    if (pad->motionNeedsActivation()) pad->setMotionActive(false);
  }
  disableMouse(id, player);
  if (touchpadCursorButtons_.erase(id) != 0) send(3, 0, 1, 0, 0, 0);
  // A touch the host knows about is lifted at its last recorded position. A cursor touch is just
  // forgotten: the host was never told of it, and it must not end as a tap.
  for (auto touch = touchStates_.begin(); touch != touchStates_.end();) {
    if (touch->first.controller != id) {
      ++touch;
      continue;
    }
    if (!touch->second.cursor) {
      send(9, 0, touch->first.slot, touchCoordinate(touch->second.x), touchCoordinate(-touch->second.y), player);
    }
    touch = touchStates_.erase(touch);
  }
}

// The sensor bits are 1 for motion, 2 for rotation rate and 4 for a touch surface, so a pad with
// all three sends 7. The rotation bit is set only along with the motion bit.
void ZYLGameControllerRuntime::announce(gamepad::GamepadSource& pad, std::uint8_t player) {
  send(kPresence, kPresent, 0, 0, 0, player);
  const bool touchpad = pad.touchSurfaceCount() > 0;
  std::uint16_t sensors = touchpad ? 4 : 0;
  if (pad.hasMotion()) {
    if (pad.motionNeedsActivation()) pad.setMotionActive(true);
    sensors = static_cast<std::uint16_t>(sensors | 1 | (pad.hasRotationRate() ? 2 : 0));
  }
  send(kDescription, controllerType(pad.productCategory(), pad.vendorName()), sensors,
       feedbackCapabilities(pad), 0, player);
}

// The first match wins, so text naming both "ps5" and "switch" gives 4. The space between category
// and vendor keeps a word from forming across the two.
std::uint8_t ZYLGameControllerRuntime::controllerType(const std::string& productCategory,
                                                      const std::optional<std::string>& vendorName) {
  const std::string text = asciiLower(productCategory + " " + vendorName.value_or(""));
  const auto mentions = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return text.find(word) != std::string::npos; });
  };
  if (mentions({"dualsense", "playstation 5", "ps5"})) return 4;
  if (mentions({"dualshock", "playstation 4", "ps4"})) return 2;
  if (mentions({"nintendo", "switch", "joy-con"})) return 3;
  return 1;
}

// Gives 1 without haptics, 7 with them and 15 when trigger rumble can play too. One lone trigger
// does not count, matching playTriggerRumble(), which needs both triggers or the combined
// locality.
std::uint16_t ZYLGameControllerRuntime::feedbackCapabilities(const gamepad::GamepadSource& pad) {
  const auto localities = pad.hapticLocalities();
  if (localities.empty()) return 1;
  const bool bothTriggers = localities.contains(gamepad::HapticLocality::leftTrigger) &&
                            localities.contains(gamepad::HapticLocality::rightTrigger);
  return bothTriggers || localities.contains(gamepad::HapticLocality::triggers) ? 15 : 7;
}

// Lists only pads that are attached and hold a slot, so one waiting for a free slot does not
// appear.
void ZYLGameControllerRuntime::publish() {
  std::vector<ZYLControllerPresentation> list;
  for (const auto& pad : platform_.system->sources()) {
    const ZYLControllerID id = pad->identityText();
    const auto slot = players_.find(id);
    if (slot == players_.end()) continue;
    const auto activity = lastActivity_.find(id);
    std::string detail = activity == lastActivity_.end()
                             ? ZYLCopy::text("Connected", "Terhubung")
                             : "Player " + std::to_string(slot->second) + " \u00b7 " + activity->second;
    list.emplace_back(id, displayName(*pad), std::move(detail));
  }
  // Sorted by the detail text, so "Connected" comes before "Player 1" and an entry may move when
  // its activity changes. Equal texts keep the order of the sources.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.detail() < b.detail(); });
  if (controllersChanged_) controllersChanged_(std::move(list));
}

void ZYLGameControllerRuntime::beginSession() {
  // Runs before sessionActive_ is set, so a pad bound here is not announced by reload() and again
  // by the loop below.
  reload();
  sessionActive_ = true;
  const auto pads = platform_.system->sources();
  std::vector<Pad> usable;
  std::copy_if(pads.begin(), pads.end(), std::back_inserter(usable), [](const Pad& pad) { return pad->hasExtendedProfile(); });
  // With automatic gamepads off, the host sees slot 1 occupied even when no usable pad is
  // attached.
  if (usable.empty() && !settings_().automaticGamepad) send(kPresence, kPresent, 0, 0, 0, 1);
  for (const auto& pad : usable) {
    const auto slot = players_.find(pad->identityText());
    if (slot != players_.end()) announce(*pad, slot->second);
  }
}

// Without an active session the host is told nothing, but the pads' haptics, trigger effects and
// player indices are still reset.
void ZYLGameControllerRuntime::endSession() {
  if (!sessionActive_) {
    stopOutput();
    return;
  }
  const bool automatic = settings_().automaticGamepad;
  for (const auto& [id, player] : players_) send(kPresence, automatic ? kGone : kPresent, 0, 0, 0, player);
  // The counterpart of the slot 1 presence that beginSession() sends when there is no pad.
  if (players_.empty() && !automatic) send(kPresence, kGone, 0, 0, 0, 1);
  sessionActive_ = false;
  stopOutput();
}

}  // namespace zyl::ui
