#include "stream-ui/settings/display_settings_view.hpp"

#include <utility>

namespace zyl::ui {

ZYLDisplaySettingsView::ZYLDisplaySettingsView(ZYLBinding<ZYLStreamingSettingsDraft> draft,
                                           ZYLMobileCapabilities capabilities, QWidget* parent)
    : ZYLSettingsPageView([screen = ZYLDisplaySettings{std::move(draft), std::move(capabilities)}] { return screen.page(); },
                          nullptr, parent) {}

}  // namespace zyl::ui
