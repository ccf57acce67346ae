#pragma once
// The video settings screen: the page of its ZYLVideoSettings, drawn again
// whenever a report load changes the report or its checking state. The
// codec section's load runs while the page is shown; the screen's model
// goes with the view, and a load still waiting then writes nothing. Main
// thread only.
#include <functional>
#include <memory>

#include "stream-ui/settings/rules/video_settings.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

class ZYLVideoSettingsView : public ZYLSettingsPageView {
 public:
  ZYLVideoSettingsView(ZYLBinding<ZYLStreamingSettingsDraft> draft, ZYLMobileCapabilities capabilities,
                       std::function<void()> recheckCodecs, QWidget* parent = nullptr);
  ~ZYLVideoSettingsView() override;

  const std::shared_ptr<ZYLVideoSettings>& screen() const { return screen_; }

 private:
  ZYLVideoSettingsView(std::shared_ptr<ZYLVideoSettings> screen, QWidget* parent);
  std::shared_ptr<ZYLVideoSettings> screen_;
};

}  // namespace zyl::ui
