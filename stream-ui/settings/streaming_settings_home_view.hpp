#pragma once
// The streaming settings home as a widget: its page, whose rows push the
// video, audio, input, display and camera screens over the same draft, and
// the reset or discard confirmation over the window while it is asked for.
// The page is drawn again each time it shows, so edits made on a category
// screen count as soon as the person comes back. The owner applies new
// inputs; the applied copy and an open confirmation stay. Main thread only.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "stream-ui/look/alert.hpp"
#include "stream-ui/settings/rules/screen_inputs.hpp"
#include "stream-ui/settings/rules/streaming_settings_home.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

using ZYLStreamingHomeInputs = ZYLScreenInputs<ZYLStreamingSettingsHomeInputs>;

// The Qt category screens over the same draft, each built again whenever
// the owner applies new inputs to `live`, for as long as it is pushed.
ZYLStreamingDestinations streamingDestinations(std::shared_ptr<ZYLStreamingHomeInputs> live);

class ZYLStreamingSettingsHomeView : public QWidget {
 public:
  // `applied` is the starting applied copy: the root's at this moment.
  ZYLStreamingSettingsHomeView(ZYLStreamingSettingsHomeInputs inputs, ZYLStreamingSettingsDraft applied,
                               QWidget* parent = nullptr);

  void apply(ZYLStreamingSettingsHomeInputs inputs);

  ZYLSettingsPageView* page() const { return page_; }
  // The open confirmation, or null.
  ZYLAlert* alert() const { return alert_; }
  const ZYLStreamingSettingsHome& screen() const { return *screen_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void redraw();
  void syncAlert();

  std::shared_ptr<ZYLStreamingHomeInputs> live_;
  std::shared_ptr<ZYLStreamingSettingsHome> screen_;
  ZYLSettingsPageView* page_;
  QPointer<ZYLAlert> alert_;
};

}  // namespace zyl::ui
