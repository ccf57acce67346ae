#include "stream-ui/settings/camera_settings_view.hpp"

#include <utility>

#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

ZYLCameraSettings withTrustedComputersPage(ZYLCameraSettings screen) {
  screen.trustedComputers = widgetFactory([screen] {
    return new ZYLSettingsPageView([screen] { return screen.trustedComputersPage(); });
  });
  return screen;
}

ZYLCameraSettingsView::ZYLCameraSettingsView(ZYLCameraSettings screen, QWidget* parent)
    : ZYLSettingsPageView([screen = withTrustedComputersPage(std::move(screen))] { return screen.page(); }, nullptr,
                          parent) {}

}  // namespace zyl::ui
