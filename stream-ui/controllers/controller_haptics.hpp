#pragma once
// The haptic players of one controller. Playing the host's rumble through
// them comes with the controller output; the runtime already keeps one per
// controller and stops it when the controller goes.
namespace zyl::ui {

class ZYLControllerHaptics {
 public:
  // Silences every locality and lets go of the engines.
  void stop();
};

}  // namespace zyl::ui
