/*
 * Stores a dimming value as a dynamic property on a widget and multiplies the values found up the
 * parent chain.
 */
#include "stream-ui/look/painted_dimming.hpp"

#include <QVariant>

namespace zyl::ui {
namespace {

constexpr const char* kProperty = "zylPaintedDimming";

}  // namespace

void setPaintedDimming(QWidget& container, double opacity) {
  container.setProperty(kProperty, opacity);
  container.update();
}

double paintedDimming(const QWidget& widget) {
  double opacity = 1;
  for (const QWidget* level = &widget; level != nullptr; level = level->parentWidget()) {
    const QVariant set = level->property(kProperty);
    // Levels multiply: 0.5 inside 0.4 gives 0.2.
    if (set.isValid()) opacity *= set.toDouble();
    // Parents beyond the window do not count.
    if (level->isWindow()) break;
  }
  return opacity;
}

}  // namespace zyl::ui
