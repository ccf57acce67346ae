#pragma once
// Presents a screen's confirmation as the client's alert over `parent`'s
// window, its buttons in order with their roles. Main thread only.
#include "stream-ui/look/alert.hpp"
#include "stream-ui/settings/rules/alert_model.hpp"

namespace zyl::ui {

ZYLAlert* presentSettingsAlert(QWidget* parent, const settings::Alert& alert);

}  // namespace zyl::ui
