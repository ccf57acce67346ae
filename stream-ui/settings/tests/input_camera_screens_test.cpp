// The input, gamepad test and camera screens in Qt: the gamepad test over
// an SDL virtual controller through the runtime, a disabled stop row, and
// screenshots of every page in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gamepad/sdl_gamepad_system.hpp"
#include "platform/gamepad/tests/support/virtual_controller.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/settings/camera_settings_view.hpp"
#include "stream-ui/settings/gamepad_test_view.hpp"
#include "stream-ui/settings/input_settings_view.hpp"
#include "stream-ui/settings/meter.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"
#include "stream-ui/settings/rules/tests/support/settings_capabilities.hpp"
#include "stream-ui/settings/section.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

using Draft = ZYLStreamingSettingsDraft;
using namespace platform::gamepad::testing;

class InputCameraScreens : public test::LookFixture {
 protected:
  void SetUp() override {
    test::LookFixture::SetUp();
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    system_ = platform::gamepad::sdlGamepadSystem();
  }
  template <typename Widget>
  static Widget* item(ZYLSettingsPageView& page, std::size_t block, std::size_t index) {
    auto* card = dynamic_cast<ZYLSettingsSection*>(page.blockWidgets().at(block));
    return card == nullptr ? nullptr : dynamic_cast<Widget*>(card->itemWidgets().at(index));
  }
  void shoot(QWidget& widget, QSize size, const std::string& name) {
    EXPECT_TRUE(test::saveScreenshot(test::showAndGrab(widget, size), ZYL_SCREENSHOT_DIR, name + suffix()));
  }
  ZYLCameraSettings camera(bool supported, std::string status) {
    auto capabilities = test::fullCapabilities();
    capabilities.supportsCamera = supported;
    return {draft_.binding(), capabilities, std::move(status),
            {{"studio", "Studio PC", "2 minutes ago"}, {"laptop", "Travel laptop", "last week"}},
            [this] { ++stops_; }, [](const ZYLTrustedDevicePresentation&) {}};
  }

  std::shared_ptr<platform::gamepad::GamepadSystem> system_;
  test::Counted<Draft> draft_;
  int stops_ = 0;
  // The readings' timers come back through the Qt event loop.
  platform::MainQueue::ScopedExecutor mainQueue_{[](platform::MainQueue::Task task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  }};
};

TEST_F(InputCameraScreens, TheGamepadTestShowsAVirtualPadLive) {
  VirtualController pad(kSony, kDualSense, "Virtual DualSense");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  system_->update();
  const std::string id = "sdl:" + std::to_string(pad.id());
  ZYLGamepadTestPageView view({{id, "Virtual DualSense", "Connected"}}, true);
  test::showAndGrab(view, {430, 900});
  pad.press(SDL_CONTROLLER_BUTTON_A, true);
  pad.press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  pad.move(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pad.move(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  pad.move(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  system_->update();
  auto* row = item<ZYLSettingsRowLabel>(view, 1, 0);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->noteLabel()->text() == QString::fromUtf8("A \u00b7 L1"); }, 10000));
  EXPECT_EQ(item<ZYLSettingsMeter>(view, 1, 2)->valueLabel()->text(), QString::fromUtf8("X -1.00 \u00b7 Y +1.00"));
  EXPECT_EQ(item<ZYLSettingsMeter>(view, 1, 5)->valueLabel()->text(), "100%");
  EXPECT_EQ(item<ZYLSettingsMeter>(view, 1, 5)->bar()->fraction(), 1.0);
  shoot(view, {430, 900}, "gamepad-test");
  language(true);
  view.rebuild();
  shoot(view, {430, 900}, "gamepad-test");
  EXPECT_EQ(item<ZYLSettingsRowLabel>(view, 1, 0)->noteLabel()->text(), QString::fromUtf8("A \u00b7 L1"));
}

TEST_F(InputCameraScreens, AStopRowWithoutASessionIsDimmedAndRunsNothing) {
  ZYLCameraSettingsView idle(camera(true, "Disconnected"));
  test::showAndGrab(idle, {430, 1200});
  auto* stop = item<ZYLSettingsRowLabel>(idle, 1, 6);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_LT(stop->shownOpacity(), 1.0);
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_EQ(stops_, 0);

  ZYLCameraSettingsView running(camera(true, "Streaming"));
  test::showAndGrab(running, {430, 1200});
  auto* live = item<ZYLSettingsRowLabel>(running, 1, 6);
  EXPECT_EQ(live->shownOpacity(), 1.0);
  QTest::mouseClick(live, Qt::LeftButton);
  EXPECT_EQ(stops_, 1);
}

TEST_F(InputCameraScreens, Screenshots) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    {
      ZYLGamepadTestPageView empty({}, true);
      shoot(empty, {430, 500}, "gamepad-test-empty");
    }
    {
      const std::vector<ZYLControllerPresentation> pads{{"sdl:1", "DualSense Wireless Controller", "Player 1 · A pressed"},
                                                        {"sdl:2", "Xbox Wireless Controller", "Connected"}};
      auto* input = new ZYLInputSettingsView(draft_.binding(), test::fullCapabilities(), pads);
      ZYLNavigationStack stack(input);
      shoot(stack, {430, 1300}, "input");
    }
    {
      ZYLInputSettingsView none(draft_.binding(), test::fullCapabilities(), {});
      shoot(none, {430, 1300}, "input-no-controllers");
    }
    {
      auto* page = new ZYLCameraSettingsView(camera(true, "Streaming"));
      ZYLNavigationStack stack(page);
      draft_.value.automaticCameraBitrate = false;
      page->rebuild();
      shoot(stack, {430, 1300}, "camera");
      QTest::mouseClick(item<ZYLSettingsNavigationRow>(*page, 1, 4), Qt::LeftButton);
      shoot(stack, {430, 500}, "camera-trusted-computers");
      draft_.value = {};
    }
    {
      ZYLCameraSettingsView unavailable(camera(false, ""));
      shoot(unavailable, {430, 500}, "camera-unavailable");
    }
  }
}

}  // namespace
}  // namespace zyl::ui
