/*
 * Stands in for real controllers by logging output calls in public vectors and answering input
 * queries from public fields. Output methods check the failure switches and what the pad offers
 * first, so a refused call returns false and leaves no entry. Haptic engines reach their pad
 * through a weak pointer and share its map of held levels, one slot per engine number. The system
 * part keeps the attached list and posts a connect or disconnect notification after changing it.
 */
#include "platform/gamepad/fake_gamepad.hpp"

#include <algorithm>
#include <atomic>

#include "platform/notification_center.hpp"

namespace zyl::platform::gamepad {

namespace {
// The counter is shared by the whole process and starts at 1, so two pads never get the same
// identity, even when one is long gone.
std::uint64_t nextIdentity() {
  static std::atomic<std::uint64_t> counter{1};
  return counter++;
}

HapticLocalities localitiesOf(FakeMotors motors) {
  switch (motors) {
    case FakeMotors::none:
      return {};
    case FakeMotors::handles:
      return {HapticLocality::defaultLocality, HapticLocality::handles, HapticLocality::leftHandle,
              HapticLocality::rightHandle};
    case FakeMotors::wholeOnly:
      return {HapticLocality::defaultLocality};
  }
  return {};
}
}  // namespace

// The localities come from the parameter and not from motors_, because localities is declared
// earlier and is therefore initialised before motors_ has a value.
FakeGamepad::FakeGamepad(ControllerType type, FakeMotors motors, bool light, bool extendedProfile)
    : localities(localitiesOf(motors)),
      identity_(nextIdentity()),
      type_(type),
      motors_(motors),
      light_(light),
      extendedProfile_(extendedProfile) {
  if (type == ControllerType::dualSense) category = "DualSense";
}

bool FakeGamepad::hasMotor(MotorLocality locality) const {
  switch (motors_) {
    case FakeMotors::none:
      return false;
    case FakeMotors::handles:
      return true;
    case FakeMotors::wholeOnly:
      return locality == MotorLocality::whole;
  }
  return false;
}

bool FakeGamepad::rumble(std::uint16_t low, std::uint16_t high) {
  if (failCalls) return false;
  rumbles.push_back({low, high});
  return true;
}

bool FakeGamepad::setLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (failCalls) return false;
  lights.push_back({red, green, blue});
  return true;
}

// Both limits count: with touchSurfaces at 1, surface 1 reads as an untouched point, and a
// touchSurfaces above 2 still cannot index past the array.
TouchPoint FakeGamepad::touch(std::size_t surface) const {
  return surface < std::min(touchSurfaces, touches.size()) ? touches[surface] : TouchPoint{};
}

bool FakeGamepad::setMotionActive(bool active) {
  if (failCalls || !motionSensors) return false;
  motionActivations.push_back(active);
  return true;
}

// An empty index is accepted and clears the player; 0 or 5 is refused with the previous player
// kept.
bool FakeGamepad::setPlayerIndex(std::optional<int> index) {
  if (failCalls || (index && (*index < 1 || *index > 4))) return false;
  player = index;
  playerIndices.push_back(index);
  return true;
}

bool FakeGamepad::setLevel(HapticLocality locality, int level) {
  if (failCalls || !localities.contains(locality)) return false;
  // Logged after clamping, so 70000 appears as 65535; engine stays 0 and engineLevels_ is not
  // touched, so engineLevel() does not see this level.
  levels.push_back({locality, clampedLevel(level)});
  return true;
}

bool FakeGamepad::setTriggerEffect(TriggerSide side, const TriggerEffect& effect) {
  if (failCalls || !isDualSense()) return false;
  triggerEffects.push_back({side, effect});
  return true;
}

// Logs into its pad while the pad lives.
class FakeHapticEngine final : public HapticEngine {
 public:
  FakeHapticEngine(std::weak_ptr<FakeGamepad> pad, HapticLocality locality, int number)
      : pad_(std::move(pad)), locality_(locality), number_(number) {}
  ~FakeHapticEngine() override {
    // Silencing must come before the erase: it looks the slot up with operator[], which would
    // insert it again and leave a dead engine counted by liveEngines().
    silence();
    if (const auto pad = pad_.lock()) pad->engineLevels_.erase(number_);
  }
  FakeHapticEngine(const FakeHapticEngine&) = delete;
  FakeHapticEngine& operator=(const FakeHapticEngine&) = delete;

  bool play(std::uint16_t level, float sharpness) override {
    const auto pad = pad_.lock();
    if (!pad || pad->failCalls || pad->failPlays) return false;
    pad->engineLevels_[number_].level = level;
    pad->levels.push_back({locality_, level, sharpness, number_});
    return true;
  }
  void silence() override {
    const auto pad = pad_.lock();
    if (!pad) return;
    auto& held = pad->engineLevels_[number_];
    // A voice already at level 0 logs nothing, so repeated silences, or a silence followed by
    // destruction, give a single entry.
    if (held.level == 0) return;
    held.level = 0;
    pad->levels.push_back({locality_, 0, 0, number_});
  }

 private:
  std::weak_ptr<FakeGamepad> pad_;
  HapticLocality locality_;
  int number_;
};

std::unique_ptr<HapticEngine> FakeGamepad::makeHapticEngine(HapticLocality locality) {
  // An expired weak pointer means no shared_ptr owns the pad; an engine made then could never lock
  // it.
  if (failCalls || !localities.contains(locality) || weak_from_this().expired()) return nullptr;
  // Incremented before use, so engines count from 1 and 0 remains the mark of setLevel().
  const int number = ++enginesMade_;
  engineLevels_[number] = {locality, 0};
  return std::make_unique<FakeHapticEngine>(weak_from_this(), locality, number);
}

// Matches the locality exactly: engines at handles holding 20000 and 50000 give 50000, and one at
// leftHandle is not counted. With no match the result is 0.
std::uint16_t FakeGamepad::engineLevel(HapticLocality locality) const {
  std::uint16_t strongest = 0;
  for (const auto& [number, held] : engineLevels_) {
    if (held.locality == locality) strongest = std::max(strongest, held.level);
  }
  return strongest;
}

std::vector<std::shared_ptr<GamepadSource>> FakeGamepadSystem::sources() const {
  return {attached.begin(), attached.end()};
}

std::shared_ptr<FakeGamepad> FakeGamepadSystem::attach(ControllerType type, FakeMotors motors, bool light) {
  auto pad = std::make_shared<FakeGamepad>(type, motors, light);
  attach(pad);
  return pad;
}

void FakeGamepadSystem::attach(const std::shared_ptr<FakeGamepad>& pad) {
  // Listed before the post, so an observer that asks for sources() in response finds the pad.
  attached.push_back(pad);
  NotificationCenter::defaultCenter().post(kGamepadDidConnect, {{kGamepadIdentityKey, pad->identityText()}});
}

void FakeGamepadSystem::detach(const std::shared_ptr<FakeGamepad>& pad) {
  const auto before = attached.size();
  std::erase(attached, pad);
  // The size comparison keeps a pad that was not attached, or was already detached, from posting a
  // disconnect.
  if (attached.size() != before) {
    NotificationCenter::defaultCenter().post(kGamepadDidDisconnect, {{kGamepadIdentityKey, pad->identityText()}});
  }
}

}  // namespace zyl::platform::gamepad
