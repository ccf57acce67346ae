#include "stream-ui/coordinator/on_screen_control_mode.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

std::string ZYLOnScreenControlMode::label() const {
  switch (value()) {
    case automatic: return ZYLCopy::text("Automatic", "Otomatis");
    case directTouch: return ZYLCopy::text("Touch screen", "Layar sentuh");
    case touchpad: return ZYLCopy::text("Touchpad", "Touchpad");
    case gamepad: return ZYLCopy::text("Gamepad", "Gamepad");
    case hybrid: return ZYLCopy::text("Gamepad + cursor", "Gamepad + kursor");
    case hidden: return ZYLCopy::text("Hidden", "Sembunyikan");
  }
  return {};
}

}  // namespace zyl::ui
