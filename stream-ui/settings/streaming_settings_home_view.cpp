#include "stream-ui/settings/streaming_settings_home_view.hpp"

#include <QShowEvent>
#include <QVBoxLayout>

#include "stream-ui/settings/rules/audio_settings.hpp"
#include "stream-ui/settings/rules/display_settings.hpp"
#include "stream-ui/settings/camera_settings_view.hpp"
#include "stream-ui/settings/input_settings_view.hpp"
#include "stream-ui/settings/screen_page.hpp"
#include "stream-ui/settings/settings_alert.hpp"
#include "stream-ui/settings/video_settings_view.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

namespace {

using Live = std::shared_ptr<ZYLStreamingHomeInputs>;

// A page of a value screen made from the inputs current at each build.
template <typename Make>
ZYLViewFactory livePageOf(const Live& live, Make make) {
  return widgetFactory([live, make] { return livePage([live, make] { return make(live->current()).page(); }, live); });
}

}  // namespace

ZYLStreamingDestinations streamingDestinations(std::shared_ptr<ZYLStreamingHomeInputs> live) {
  using Inputs = ZYLStreamingSettingsHomeInputs;
  return {
      [live](const Inputs&) {
        return widgetFactory([live] {
          const auto& in = live->current();
          auto* view = new ZYLVideoSettingsView(in.draft, in.capabilities, in.recheckCodecs);
          QPointer<ZYLVideoSettingsView> guarded(view);
          new ZYLSubscriptionHolder(live->observe([guarded, weak = std::weak_ptr(live)] {
            auto inputs = weak.lock();
            if (!guarded || !inputs) return;
            guarded->screen()->setCapabilities(inputs->current().capabilities);
            guarded->rebuild();
          }),
                                    view);
          return view;
        });
      },
      [live](const Inputs&) {
        return livePageOf(live, [](const Inputs& in) { return ZYLAudioSettings{in.draft, in.capabilities}; });
      },
      [live](const Inputs&) {
        return livePageOf(live, [](const Inputs& in) {
          return ZYLInputSettings{in.draft, in.capabilities, in.controllers, gamepadTestScreens()};
        });
      },
      [live](const Inputs&) {
        return livePageOf(live, [](const Inputs& in) { return ZYLDisplaySettings{in.draft, in.capabilities}; });
      },
      [live](const Inputs&) {
        return livePageOf(live, [](const Inputs& in) {
          return withTrustedComputersPage(ZYLCameraSettings{in.draft, in.capabilities, in.cameraStatus,
                                                            in.cameraTrustedDevices, in.stopCameraSharing,
                                                            in.revokeCameraDevice});
        });
      },
  };
}

ZYLStreamingSettingsHomeView::ZYLStreamingSettingsHomeView(ZYLStreamingSettingsHomeInputs inputs,
                                                           ZYLStreamingSettingsDraft applied, QWidget* parent)
    : QWidget(parent),
      live_(std::make_shared<ZYLStreamingHomeInputs>(inputs)),
      screen_(std::make_shared<ZYLStreamingSettingsHome>(std::move(inputs), std::move(applied),
                                                          streamingDestinations(live_))) {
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
  screen_->apply(inputs);
  // The pushed category pages build themselves again from these.
  live_->apply(std::move(inputs));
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

void ZYLStreamingSettingsHomeView::syncAlert() { syncSettingsAlert(this, alert_, screen_); }

}  // namespace zyl::ui
