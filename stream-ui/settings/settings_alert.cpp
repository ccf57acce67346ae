/*
 * Translates a screen's alert model into the client's alert, button by button, and presents it.
 */
#include "stream-ui/settings/settings_alert.hpp"

namespace zyl::ui {
namespace {

ZYLAlertRole roleOf(settings::AlertRole role) {
  switch (role) {
    case settings::AlertRole::cancel: return ZYLAlertRole::cancel;
    case settings::AlertRole::destructive: return ZYLAlertRole::destructive;
    case settings::AlertRole::plain: break;
  }
  return ZYLAlertRole::plain;
}

}  // namespace

ZYLAlert* presentSettingsAlert(QWidget* parent, const settings::Alert& alert) {
  std::vector<ZYLAlertButton> buttons;
  // The order must be kept, because the alert reports the pressed button by its position, counted
  // from 1.
  for (const auto& button : alert.buttons) buttons.push_back({button.title, roleOf(button.role), button.action});
  return ZYLAlert::present(parent, alert.title, alert.message, std::move(buttons));
}

}  // namespace zyl::ui
