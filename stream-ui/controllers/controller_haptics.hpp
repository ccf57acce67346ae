#pragma once
// The haptic players of one controller: one engine per locality, made on
// the first command there and kept, each playing one held level (a looping
// continuous event) until the next command for its locality or stop().
// Platform refusals are swallowed: the command is lost and the engine let
// go. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "platform/gamepad/gamepad_source.hpp"

namespace zyl::ui {

class ZYLControllerHaptics {
 public:
  using Locality = platform::gamepad::HapticLocality;

  // The pad's haptics, taken once; a pad offering no locality has none.
  explicit ZYLControllerHaptics(std::shared_ptr<platform::gamepad::GamepadSource> pad);
  ~ZYLControllerHaptics();
  ZYLControllerHaptics(const ZYLControllerHaptics&) = delete;
  ZYLControllerHaptics& operator=(const ZYLControllerHaptics&) = delete;

  bool hasDevice() const { return device_ != nullptr; }
  bool supports(Locality locality) const { return localities_.contains(locality); }

  // Low- and high-frequency motors: on the two handles when both are
  // offered, else their stronger on the default locality.
  void playRumble(std::uint16_t low, std::uint16_t high);
  // On each trigger, else their stronger on the combined triggers, else nothing.
  void playTriggerRumble(std::uint16_t left, std::uint16_t right);
  // Intensity 0..65535 held at the locality until its next play; 0 silences it.
  void play(std::uint16_t intensity, float sharpness, Locality locality);
  // Silences every locality and lets go of the engines.
  void stop();

 private:
  std::shared_ptr<platform::gamepad::GamepadSource> device_;
  platform::gamepad::HapticLocalities localities_;
  std::map<Locality, std::unique_ptr<platform::gamepad::HapticEngine>> engines_;
  std::set<Locality> players_;  // the localities whose engine plays now
};

}  // namespace zyl::ui
