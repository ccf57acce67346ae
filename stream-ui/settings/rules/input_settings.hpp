#pragma once
// The input settings screen as a model: the connected controllers, the
// game-controller controls with the way to the gamepad test, and the
// pointer and touch switches. Each control writes its own draft field and
// nothing else; applying is the streaming home's. No state of its own.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"
#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

// Makes the gamepad test screen for the controllers and whether this
// device supports game controllers.
using ZYLGamepadTestFactory = std::function<ZYLViewFactory(std::vector<ZYLControllerPresentation>, bool enabled)>;

struct ZYLInputSettings {
  ZYLBinding<ZYLStreamingSettingsDraft> draft;
  ZYLMobileCapabilities capabilities;
  std::vector<ZYLControllerPresentation> controllers;
  ZYLGamepadTestFactory gamepadTest{};

  ZYLSettingsPageModel page() const;

  // The deadzone in whole percent, "7%" for 0.07. The floor is taken a hair
  // above the value, so 0.29 (28.999... x 100) reads 29%, not 28%.
  static std::string deadzoneText(double deadzone);
};

}  // namespace zyl::ui
