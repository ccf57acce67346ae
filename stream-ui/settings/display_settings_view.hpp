#pragma once
// The display settings screen: the page of a ZYLDisplaySettings over the
// shared draft. Main thread only.
#include "stream-ui/settings/rules/display_settings.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

class ZYLDisplaySettingsView : public ZYLSettingsPageView {
 public:
  ZYLDisplaySettingsView(ZYLBinding<ZYLStreamingSettingsDraft> draft, ZYLMobileCapabilities capabilities,
                       QWidget* parent = nullptr);
};

}  // namespace zyl::ui
