#pragma once
// The audio settings screen: the page of a ZYLAudioSettings over the
// shared draft. Main thread only.
#include "stream-ui/settings/rules/audio_settings.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

class ZYLAudioSettingsView : public ZYLSettingsPageView {
 public:
  ZYLAudioSettingsView(ZYLBinding<ZYLStreamingSettingsDraft> draft, ZYLMobileCapabilities capabilities,
                       QWidget* parent = nullptr);
};

}  // namespace zyl::ui
