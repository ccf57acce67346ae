#pragma once
// How the gamepad test screen reaches the controllers: one live reading and
// one test vibration of the controller with a given id. The product's calls
// the game-controller runtime's statics over this process's pads; tests pass
// a recording one. Main thread only.
#include <functional>
#include <string>

#include "platform/main_task.hpp"
#include "stream-ui/controllers/controller_test_reading.hpp"

namespace zyl::ui {

struct ZYLControllerTester {
  std::function<ZYLControllerTestReading(const std::string& controllerID)> reading{};
  std::function<platform::MainTask<bool>(const std::string& controllerID)> vibrate{};

  static ZYLControllerTester runtime();
};

}  // namespace zyl::ui
