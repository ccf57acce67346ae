#include "stream-player/gamepad/gamepad_motor.hpp"

#include <algorithm>
#include <cmath>

namespace zyl::player {

using platform::gamepad::MotorLocality;

bool RumbleMix::set(MotorLocality locality, std::uint16_t level) {
  switch (locality) {
    case MotorLocality::leftHandle:
      low_ = level;
      break;
    case MotorLocality::rightHandle:
      high_ = level;
      break;
    case MotorLocality::whole:
      low_ = high_ = level;
      break;
  }
  return source_->rumble(low_, high_);
}

std::unique_ptr<Motor> Motor::make(const std::shared_ptr<platform::gamepad::GamepadSource>& source,
                                   std::shared_ptr<RumbleMix> mix, MotorLocality locality) {
  if (!source->hasMotor(locality)) return nullptr;
  return std::make_unique<Motor>(std::move(mix), locality);
}

void Motor::set(float strength) {
  if (!(strength > 0)) {
    stop();
    return;
  }
  const double limited = std::min(1.0, static_cast<double>(strength));
  const auto level = static_cast<std::uint16_t>(std::max(1.0, std::round(limited * 65535.0)));
  running_ = true;
  if (!mix_->set(locality_, level)) stop();
}

void Motor::stop() {
  if (!running_) return;
  running_ = false;
  mix_->set(locality_, 0);  // a refusal leaves nothing more to silence
}

}  // namespace zyl::player
