#include "stream-ui/settings/camera_settings_view.hpp"

#include <utility>

#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

namespace {

ZYLCameraSettings withTrustedComputers(ZYLCameraSettings screen) {
  screen.trustedComputers = widgetFactory([screen] {
    return new ZYLSettingsPageView([screen] { return screen.trustedComputersPage(); });
  });
  return screen;
}

}  // namespace

ZYLCameraSettingsView::ZYLCameraSettingsView(ZYLCameraSettings screen, QWidget* parent)
    : ZYLSettingsPageView([screen = withTrustedComputers(std::move(screen))] { return screen.page(); }, nullptr,
                          parent) {}

}  // namespace zyl::ui
