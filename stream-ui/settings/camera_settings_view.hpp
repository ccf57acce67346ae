#pragma once
// The camera settings screen: the page of a ZYLCameraSettings over the
// shared draft, whose Trusted computers row pushes the page of approved
// computers. Stopping and revoking go to the given actions; the owner
// rebuilds with new inputs. Main thread only.
#include "stream-ui/settings/rules/camera_settings.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

// `screen` whose Trusted computers row pushes its page of approved computers.
ZYLCameraSettings withTrustedComputersPage(ZYLCameraSettings screen);

class ZYLCameraSettingsView : public ZYLSettingsPageView {
 public:
  explicit ZYLCameraSettingsView(ZYLCameraSettings screen, QWidget* parent = nullptr);
};

}  // namespace zyl::ui
