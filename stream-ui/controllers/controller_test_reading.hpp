#pragma once
// What the gamepad test screen shows of one controller right now: its
// name, the labels of the buttons held, the raw stick and trigger values
// (no dead zone; sticks -1..1 with y up, triggers 0..1) and whether it can
// vibrate.
#include <string>
#include <vector>

namespace zyl::ui {

struct ZYLControllerTestReading {
  std::string name;
  std::vector<std::string> activeButtons;
  float leftX = 0;
  float leftY = 0;
  float rightX = 0;
  float rightY = 0;
  float leftTrigger = 0;
  float rightTrigger = 0;
  bool supportsHaptics = false;
  friend bool operator==(const ZYLControllerTestReading&, const ZYLControllerTestReading&) = default;
};

}  // namespace zyl::ui
