#include "stream-player/window/manager_button_style.hpp"

#include <QPushButton>
#include <QVariant>

#include "stream-player/window/metric_button_style.hpp"

namespace zyl::player {
namespace {

constexpr const char* kOwnStyle = "zylManagerButtonStyleOwn";

void give(QPushButton& button, const ManagerButtonStyle& style) {
  applyMetricButtonStyle(button, [style](bool enabled, bool pressed) {
    return managerButtonMetrics(style.primary, style.height, style.routeChoice, enabled, pressed);
  });
}

}  // namespace

void ManagerButtonStyle::apply(QPushButton& button) const {
  button.setProperty(kOwnStyle, true);
  give(button, *this);
}

void ManagerButtonStyle::applyToButtonsIn(QWidget& container) const {
  for (auto* button : container.findChildren<QPushButton*>()) {
    if (!button->property(kOwnStyle).toBool()) give(*button, *this);
  }
}

}  // namespace zyl::player
