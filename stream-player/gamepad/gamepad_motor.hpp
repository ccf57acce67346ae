#pragma once
// One rumble motor of a forwarded controller. The controller takes both
// handle strengths in one call, so the motors of a pad share a RumbleMix
// that remembers the other motor's level.
#include <cstdint>
#include <memory>

#include "platform/gamepad/gamepad_source.hpp"

namespace zyl::player {

class RumbleMix {
 public:
  explicit RumbleMix(std::shared_ptr<platform::gamepad::GamepadSource> source) : source_(std::move(source)) {}
  // Sets one motor's level (0..65535) and hands both levels to the source.
  bool set(platform::gamepad::MotorLocality locality, std::uint16_t level);

 private:
  std::shared_ptr<platform::gamepad::GamepadSource> source_;
  std::uint16_t low_ = 0;
  std::uint16_t high_ = 0;
};

class Motor {
 public:
  // None when the controller has no motor there.
  static std::unique_ptr<Motor> make(const std::shared_ptr<platform::gamepad::GamepadSource>& source,
                                     std::shared_ptr<RumbleMix> mix, platform::gamepad::MotorLocality locality);
  Motor(std::shared_ptr<RumbleMix> mix, platform::gamepad::MotorLocality locality)
      : mix_(std::move(mix)), locality_(locality) {}
  ~Motor() { stop(); }
  Motor(const Motor&) = delete;
  Motor& operator=(const Motor&) = delete;

  // A strength not above 0 silences the motor; above 1 counts as 1. A
  // refused call silences it too.
  void set(float strength);
  void stop();
  bool running() const { return running_; }

 private:
  std::shared_ptr<RumbleMix> mix_;
  platform::gamepad::MotorLocality locality_;
  bool running_ = false;
};

}  // namespace zyl::player
