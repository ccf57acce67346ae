#pragma once
// The display settings screen as a model: the seven display switches of the
// draft, picture in picture only where this device offers it. Each switch
// writes its own draft field and nothing else; applying is the streaming
// home's. No state of its own. Main thread only.
#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"
#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

struct ZYLDisplaySettings {
  ZYLBinding<ZYLStreamingSettingsDraft> draft;
  ZYLMobileCapabilities capabilities;

  ZYLSettingsPageModel page() const;
};

}  // namespace zyl::ui
