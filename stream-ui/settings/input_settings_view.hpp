#pragma once
// The input settings screen: the page of a ZYLInputSettings over the
// shared draft, whose Test Gamepad row pushes the gamepad test screen.
// Main thread only.
#include <vector>

#include "stream-ui/settings/rules/input_settings.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

// The gamepad test screens the Test Gamepad row pushes.
ZYLGamepadTestFactory gamepadTestScreens();

class ZYLInputSettingsView : public ZYLSettingsPageView {
 public:
  ZYLInputSettingsView(ZYLBinding<ZYLStreamingSettingsDraft> draft, ZYLMobileCapabilities capabilities,
                       std::vector<ZYLControllerPresentation> controllers, QWidget* parent = nullptr);
};

}  // namespace zyl::ui
