#pragma once
// The client's tokens as Qt values, and the shapes every component draws
// with. Main (GUI) thread only, like every Qt call.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

#include "stream-ui/look/rules/design.hpp"

class QPainter;

namespace zyl::ui {

QColor qtColor(const ZYLColor& color);
// The gradient over `bounds`, its unit points mapped to that rectangle.
QBrush qtGradientBrush(const ZYLLinearGradient& gradient, const QRectF& bounds);

// Loads the Outfit faces once, from <resources>/Fonts, then from the build
// tree's copy. Faces that are missing are left out: qtFont then falls back.
void registerClientFonts();
// The registered Outfit face `wanted` names (weights 400, 500, 700) at its
// size in pixels; the application font at the same pixel size when that
// face is not registered. Registers the faces on first use.
QFont qtFont(const ZYLFontSpec& wanted);
// Whether the face is registered (for tests and screenshots).
bool isClientFaceRegistered(std::string_view face);

// A rounded rectangle with smoothed (continuous-curvature) corners: each
// corner starts its bend earlier than a circular arc would, as Qt has no
// continuous corners of its own. The radius is clamped to half the shorter
// side; 0 gives a plain rectangle.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);
// A capsule: half circles at both ends of the shorter side.
QPainterPath continuousCapsule(const QRectF& rect);

// Fills `rect` with the card colour in the rounded shape: non-zero winding,
// antialiased, no border, no clip of what is drawn afterwards.
void zylCard(QPainter& painter, const QRectF& rect, qreal radius);

}  // namespace zyl::ui
