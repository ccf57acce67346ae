#include "stream-ui/controllers/controller_haptics.hpp"

#include <algorithm>
#include <utility>

namespace zyl::ui {

namespace gamepad = platform::gamepad;
using Locality = gamepad::HapticLocality;

ZYLControllerHaptics::ZYLControllerHaptics(std::shared_ptr<gamepad::GamepadSource> pad) {
  if (!pad) return;
  localities_ = pad->hapticLocalities();
  if (!localities_.empty()) device_ = std::move(pad);
}

ZYLControllerHaptics::~ZYLControllerHaptics() { stop(); }

void ZYLControllerHaptics::playRumble(std::uint16_t low, std::uint16_t high) {
  if (!device_) return;
  if (supports(Locality::leftHandle) && supports(Locality::rightHandle)) {
    play(low, 0.1F, Locality::leftHandle);
    play(high, 0.9F, Locality::rightHandle);
    return;
  }
  play(std::max(low, high), high < low ? 0.2F : 0.8F, Locality::defaultLocality);
}

void ZYLControllerHaptics::playTriggerRumble(std::uint16_t left, std::uint16_t right) {
  if (!device_) return;
  if (supports(Locality::leftTrigger) && supports(Locality::rightTrigger)) {
    play(left, 0.6F, Locality::leftTrigger);
    play(right, 0.6F, Locality::rightTrigger);
  } else if (supports(Locality::triggers)) {
    play(std::max(left, right), 0.6F, Locality::triggers);
  }
}

void ZYLControllerHaptics::play(std::uint16_t intensity, float sharpness, Locality locality) {
  if (players_.erase(locality) != 0) {
    if (const auto engine = engines_.find(locality); engine != engines_.end()) engine->second->silence();
  }
  if (intensity == 0 || !device_) return;
  auto engine = engines_.find(locality);
  if (engine == engines_.end()) {
    auto made = device_->makeHapticEngine(locality);
    if (!made) return;
    engine = engines_.emplace(locality, std::move(made)).first;
  }
  if (!engine->second->play(intensity, sharpness)) {
    engines_.erase(engine);  // the command is lost; the next one makes a new engine
    return;
  }
  players_.insert(locality);
}

void ZYLControllerHaptics::stop() {
  for (const auto locality : players_) {
    if (const auto engine = engines_.find(locality); engine != engines_.end()) engine->second->silence();
  }
  players_.clear();
  engines_.clear();
}

}  // namespace zyl::ui
