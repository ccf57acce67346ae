#include "stream-ui/settings/audio_settings_view.hpp"

#include <utility>

namespace zyl::ui {

ZYLAudioSettingsView::ZYLAudioSettingsView(ZYLBinding<ZYLStreamingSettingsDraft> draft,
                                           ZYLMobileCapabilities capabilities, QWidget* parent)
    : ZYLSettingsPageView([screen = ZYLAudioSettings{std::move(draft), std::move(capabilities)}] { return screen.page(); },
                          nullptr, parent) {}

}  // namespace zyl::ui
