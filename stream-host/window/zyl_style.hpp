#pragma once
// The host windows' typeface, colours and dark test.
#include <QColor>
#include <QFont>
#include <QPalette>

#include "stream-host/window/rules/appearance_preference.hpp"
#include "stream-host/window/rules/style_colors.hpp"
#include "stream-host/window/rules/typeface.hpp"

class QWidget;

namespace zyl::host::ZYLStyle {

// Adds the four typeface files to this process's fonts: first from
// <prefix>/share/zyl-stream/Fonts beside the executable, then from the
// build tree. Missing files are skipped; failures are ignored.
void registerFonts();
// The typeface's face for `weight` (QFont::Weight) at `size` points of the
// layout, drawn `size` device-independent pixels high as the layout's
// frames are measured; the system font of that size and weight when the
// face is not registered.
QFont font(qreal size, int weight);
// A font size in the layout's points as the pixel size that draws it: the
// layout's points are the windows' own units (device-independent pixels),
// whatever the screen's DPI makes of a typographic point. At least 1.
int layoutPixels(qreal size);
// The family a registered face reports; empty when it is not registered.
QString registeredFamily(TypefaceFace face);

// Dark when the palette's window colour is dark.
bool isDark(const QPalette& palette);
bool isDark(const QWidget& widget);

QColor color(Rgb rgb);
QColor accent();
QColor accentInk();
QColor secondary(const QWidget& widget);

// The application palettes the appearance choice switches between.
QPalette lightPalette();
QPalette darkPalette();

}  // namespace zyl::host::ZYLStyle

namespace zyl::host {

// Sets the application's palette, so every open window recolours: light or
// dark, or for system the desktop's colour-scheme preference, asked of the
// desktop portal without waiting (the palette's own lightness until it
// answers, or when none is reachable) and followed at every later switch
// of the desktop until another choice is applied (desktop_color_scheme.hpp).
// Needs the QApplication.
void apply(HostAppearancePreference preference);

}  // namespace zyl::host
