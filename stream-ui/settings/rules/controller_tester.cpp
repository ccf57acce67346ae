#include "stream-ui/settings/rules/controller_tester.hpp"

#include "stream-ui/controllers/game_controller_runtime.hpp"

namespace zyl::ui {

ZYLControllerTester ZYLControllerTester::runtime() {
  return {[](const std::string& id) { return ZYLGameControllerRuntime::testReading(id); },
          [](const std::string& id) { return ZYLGameControllerRuntime::testVibration(id); }};
}

}  // namespace zyl::ui
