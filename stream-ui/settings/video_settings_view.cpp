/*
 * Makes the video settings model and shows its page. The public constructor delegates to the
 * private one so that the page closure and screen_ share one model.
 */
#include "stream-ui/settings/video_settings_view.hpp"

#include <utility>

namespace zyl::ui {

ZYLVideoSettingsView::ZYLVideoSettingsView(ZYLBinding<ZYLStreamingSettingsDraft> draft,
                                           ZYLMobileCapabilities capabilities, std::function<void()> recheckCodecs,
                                           QWidget* parent)
    : ZYLVideoSettingsView(ZYLVideoSettings::make(std::move(draft), std::move(capabilities), std::move(recheckCodecs)),
                           parent) {}

ZYLVideoSettingsView::ZYLVideoSettingsView(std::shared_ptr<ZYLVideoSettings> screen, QWidget* parent)
    : ZYLSettingsPageView([screen] { return screen->page(); }, nullptr, parent), screen_(std::move(screen)) {
  // Holds a plain this, which is why the destructor clears the callback.
  screen_->setChanged([this] { rebuild(); });
}

// Whoever still holds the model no longer reaches this view through it.
ZYLVideoSettingsView::~ZYLVideoSettingsView() { screen_->setChanged({}); }

}  // namespace zyl::ui
