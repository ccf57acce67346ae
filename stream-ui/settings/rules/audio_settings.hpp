#pragma once
// The audio settings screen as a model: the channel layout asked of the
// host, the equalizer and whether the streaming computer keeps its sound,
// over this device's capabilities. Each control writes its own draft field
// and nothing else; applying is the streaming home's. No state of its own.
// Main thread only.
#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"
#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

struct ZYLAudioSettings {
  ZYLBinding<ZYLStreamingSettingsDraft> draft;
  ZYLMobileCapabilities capabilities;

  ZYLSettingsPageModel page() const;
};

}  // namespace zyl::ui
