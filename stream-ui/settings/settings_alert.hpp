#pragma once
// Presents a screen's confirmation as the client's alert over `parent`'s
// window, its buttons in order with their roles. Main thread only.
#include <QDialog>
#include <QPointer>

#include <memory>

#include "stream-ui/look/alert.hpp"
#include "stream-ui/settings/rules/alert_model.hpp"

namespace zyl::ui {

ZYLAlert* presentSettingsAlert(QWidget* parent, const settings::Alert& alert);

// Shows the alert `screen` asks for over `owner` unless `shown` already is
// one; forgets it once the screen asks for none. A button closes the alert
// with its position (1 and up), anything else with 0, which dismisses it.
template <typename Screen>
void syncSettingsAlert(QWidget* owner, QPointer<ZYLAlert>& shown, const std::shared_ptr<Screen>& screen) {
  const auto wanted = screen->alert();
  if (!wanted) {
    // Only the alert's own buttons or its closing clear the request, and
    // the alert has closed by then.
    shown = nullptr;
    return;
  }
  if (shown) return;
  shown = presentSettingsAlert(owner, *wanted);
  QObject::connect(shown, &QDialog::finished, owner, [weak = std::weak_ptr<Screen>(screen)](int result) {
    if (result != 0) return;
    if (auto alive = weak.lock()) alive->dismissAlert();
  });
}

}  // namespace zyl::ui
