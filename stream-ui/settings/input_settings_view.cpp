#include "stream-ui/settings/input_settings_view.hpp"

#include <utility>

#include "stream-ui/settings/gamepad_test_view.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

namespace {

ZYLViewFactory gamepadTest(std::vector<ZYLControllerPresentation> controllers, bool enabled) {
  return widgetFactory([controllers = std::move(controllers), enabled] {
    return new ZYLGamepadTestPageView(controllers, enabled);
  });
}

}  // namespace

ZYLGamepadTestFactory gamepadTestScreens() { return gamepadTest; }

ZYLInputSettingsView::ZYLInputSettingsView(ZYLBinding<ZYLStreamingSettingsDraft> draft,
                                           ZYLMobileCapabilities capabilities,
                                           std::vector<ZYLControllerPresentation> controllers, QWidget* parent)
    : ZYLSettingsPageView(
          [screen = ZYLInputSettings{std::move(draft), std::move(capabilities), std::move(controllers), gamepadTest}] {
            return screen.page();
          },
          nullptr, parent) {}

}  // namespace zyl::ui
