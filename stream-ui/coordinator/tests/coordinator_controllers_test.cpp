// The coordinator's controllers: their list in the presentation, the
// applied settings they read, and input without a stream receiver.
#include "platform/clock.hpp"
#include "platform/gamepad/fake_gamepad.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"

namespace zyl::ui {
namespace {

namespace gamepad = platform::gamepad;
using test::CoordinatorFixture;
using T = ZYLMobileCoordinatorTesting;

class CoordinatorControllers : public CoordinatorFixture {
 protected:
  platform::ScopedTestClock clock;  // moves the pads' watch
};

TEST_F(CoordinatorControllers, TheAttachedPadsAreListedInThePresentation) {
  const auto pad = network.gamepads->attach(gamepad::ControllerType::dualSense);
  pad->vendor = "DualSense Wireless Controller";
  const auto coordinator = make();
  coordinator->start();
  mainQueue.runPending();
  ASSERT_EQ(coordinator->presentation()->controllers.size(), 1U);
  EXPECT_EQ(coordinator->presentation()->controllers[0],
            ZYLControllerPresentation(pad->identityText(), "DualSense Wireless Controller", "Connected"));

  network.gamepads->attach(gamepad::ControllerType::xbox);
  mainQueue.runPending();
  EXPECT_EQ(coordinator->presentation()->controllers.size(), 2U);
  coordinator->start();  // a second start makes no second runtime
  mainQueue.runPending();
  EXPECT_EQ(coordinator->presentation()->controllers.size(), 2U);
}

TEST_F(CoordinatorControllers, PadInputWithoutAStreamReceiverIsDroppedAndReadsTheAppliedSettings) {
  const auto pad = network.gamepads->attach(gamepad::ControllerType::xbox);
  const auto coordinator = make();
  coordinator->start();
  mainQueue.runPending();
  ASSERT_EQ(T::streamReceiver(*coordinator), nullptr);
  // A dead zone of 0.3 applied: a stick at 0.2 reads 0.
  auto record = *coordinator->presentation();
  record.streamingSettings.deadzone = 0.3;
  T::setPresentation(*coordinator, record);
  pad->current[gamepad::Axis::leftX] = 0.2;
  mainQueue.runPending();
  clock.advance(std::chrono::milliseconds(20));  // the watch's next poll
  mainQueue.runPending();
  ASSERT_EQ(coordinator->presentation()->controllers.size(), 1U);
  EXPECT_EQ(coordinator->presentation()->controllers[0].detail(), "Player 1 \u00b7 Left X: 0");
}

}  // namespace
}  // namespace zyl::ui
