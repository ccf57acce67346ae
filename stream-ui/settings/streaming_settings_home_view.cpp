#include "stream-ui/settings/streaming_settings_home_view.hpp"

#include <QShowEvent>
#include <QVBoxLayout>

#include "stream-ui/settings/audio_settings_view.hpp"
#include "stream-ui/settings/camera_settings_view.hpp"
#include "stream-ui/settings/display_settings_view.hpp"
#include "stream-ui/settings/input_settings_view.hpp"
#include "stream-ui/settings/settings_alert.hpp"
#include "stream-ui/settings/video_settings_view.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

ZYLStreamingDestinations streamingDestinations() {
  using Inputs = ZYLStreamingSettingsHomeInputs;
  return {
      [](const Inputs& in) {
        return widgetFactory([in] { return new ZYLVideoSettingsView(in.draft, in.capabilities, in.recheckCodecs); });
      },
      [](const Inputs& in) { return widgetFactory([in] { return new ZYLAudioSettingsView(in.draft, in.capabilities); }); },
      [](const Inputs& in) {
        return widgetFactory([in] { return new ZYLInputSettingsView(in.draft, in.capabilities, in.controllers); });
      },
      [](const Inputs& in) {
        return widgetFactory([in] { return new ZYLDisplaySettingsView(in.draft, in.capabilities); });
      },
      [](const Inputs& in) {
        return widgetFactory([in] {
          return new ZYLCameraSettingsView(ZYLCameraSettings{in.draft, in.capabilities, in.cameraStatus,
                                                             in.cameraTrustedDevices, in.stopCameraSharing,
                                                             in.revokeCameraDevice});
        });
      },
  };
}

ZYLStreamingSettingsHomeView::ZYLStreamingSettingsHomeView(std::shared_ptr<ZYLStreamingSettingsHome> screen,
                                                           QWidget* parent)
    : QWidget(parent), screen_(std::move(screen)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  page_ = new ZYLSettingsPageView([screen = screen_] { return screen->page(); }, nullptr, this);
  layout->addWidget(page_);
  QPointer<ZYLStreamingSettingsHomeView> guarded(this);
  screen_->changed = [guarded] {
    if (guarded) guarded->redraw();
  };
}

void ZYLStreamingSettingsHomeView::apply(ZYLStreamingSettingsHomeInputs inputs) {
  screen_->apply(std::move(inputs));
  redraw();
}

void ZYLStreamingSettingsHomeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) page_->rebuild();
}

void ZYLStreamingSettingsHomeView::redraw() {
  page_->rebuild();
  syncAlert();
}

void ZYLStreamingSettingsHomeView::syncAlert() {
  const auto wanted = screen_->alert();
  if (!wanted) {
    alert_ = nullptr;
    return;
  }
  if (alert_) return;
  alert_ = presentSettingsAlert(this, *wanted);
  // A button closes with its position (1 and up); anything else with 0.
  std::weak_ptr<ZYLStreamingSettingsHome> weak = screen_;
  connect(alert_, &QDialog::finished, this, [weak](int result) {
    if (result != 0) return;
    if (auto screen = weak.lock()) screen->dismissAlert();
  });
}

}  // namespace zyl::ui
