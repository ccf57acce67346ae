#pragma once
// A container's dimming that its children apply themselves: each child that
// paints multiplies its painter's opacity by what it and its ancestors set.
// Used where a graphics effect cannot dim: inside a scaled graphics proxy an
// opacity effect draws nothing at all. Main thread only.
#include <QWidget>

namespace zyl::ui {

// `opacity` (0…1) for `container` and everything inside it; repaints it.
void setPaintedDimming(QWidget& container, double opacity);
// The product of the dimming set on `widget` and its ancestors (1 when none).
double paintedDimming(const QWidget& widget);

}  // namespace zyl::ui
