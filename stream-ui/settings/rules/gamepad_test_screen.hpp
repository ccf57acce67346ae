#pragma once
// The gamepad test screen as a model: the controller under test (the first
// one when none is chosen, kept valid as controllers come and go), its live
// reading taken at once and then every 33 ms while the page is shown, and
// the result line of the last vibration test.
//
// Both tasks (the controller-list check, keyed on the ids in order, and the
// refresh loop, keyed on the selection) run while the page is shown,
// whichever content it holds. A vibration test is its own task holding the
// model weakly: it outlives leaving the page, is dropped once the model is
// gone, and the last to finish writes. Hold the model in a shared_ptr. Main
// thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_task.hpp"
#include "stream-ui/controllers/controller_test_reading.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/settings/rules/controller_tester.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

class ZYLGamepadTestView : public std::enable_shared_from_this<ZYLGamepadTestView> {
 public:
  static constexpr platform::Nanoseconds kRefreshInterval = std::chrono::milliseconds(33);

  static std::shared_ptr<ZYLGamepadTestView> make(std::vector<ZYLControllerPresentation> controllers, bool enabled,
                                                  ZYLControllerTester tester = ZYLControllerTester::runtime());
  ~ZYLGamepadTestView();
  ZYLGamepadTestView(const ZYLGamepadTestView&) = delete;
  ZYLGamepadTestView& operator=(const ZYLGamepadTestView&) = delete;

  // The owner's current list of controllers.
  void apply(std::vector<ZYLControllerPresentation> controllers);
  // The page appears: the appearance action, then both tasks.
  void appeared();
  // The page goes: both tasks end; a vibration under way does not.
  void disappeared();

  // The page: only the empty state while disabled or without controllers,
  // else the picker, the live input, the vibration button and its message.
  ZYLSettingsPageModel page();

  // The controller picked on the page.
  void select(std::string controllerID);
  // The "Test vibration" button.
  void testVibration();

  // Whether the page shows only its empty state.
  bool showsEmptyState() const { return !enabled_ || controllers_.empty(); }
  bool vibrationEnabled() const { return reading_.supportsHaptics && !selectedID_.empty(); }
  // The held buttons joined by " · ", or "No buttons pressed".
  std::string buttonsNote() const;

  const std::vector<ZYLControllerPresentation>& controllers() const { return controllers_; }
  bool enabled() const { return enabled_; }
  const std::string& selectedID() const { return selectedID_; }
  const ZYLControllerTestReading& reading() const { return reading_; }
  const std::string& vibrationMessage() const { return vibrationMessage_; }

  // "X %+.2f · Y %+.2f" in the C locale.
  static std::string axisText(float x, float y);
  // The value in percent, truncated toward zero, and "%".
  static std::string triggerText(float value);

  // Told after the model's own state changed, so its view draws again.
  std::function<void()> changed{};

 private:
  ZYLGamepadTestView(std::vector<ZYLControllerPresentation> controllers, bool enabled, ZYLControllerTester tester);
  std::vector<std::string> ids() const;
  void setSelected(std::string controllerID);
  void setReading(ZYLControllerTestReading reading);
  void setMessage(std::string message);
  static platform::MainTask<> checkList(std::weak_ptr<ZYLGamepadTestView> weak, std::vector<std::string> ids);
  static platform::MainTask<> refresh(std::weak_ptr<ZYLGamepadTestView> weak, std::string controllerID);
  static platform::MainTask<> vibrate(std::weak_ptr<ZYLGamepadTestView> weak);

  std::vector<ZYLControllerPresentation> controllers_;
  bool enabled_;
  ZYLControllerTester tester_;
  std::string selectedID_;
  ZYLControllerTestReading reading_;
  std::string vibrationMessage_;
  ZYLKeyedTask<std::vector<std::string>> listCheck_;
  ZYLKeyedTask<std::string> refreshLoop_;
};

}  // namespace zyl::ui
