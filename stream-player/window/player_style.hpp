#pragma once
// The player's look in Qt: the colour tokens resolved against the
// appearance of a widget's window (dark when its palette's window colour is
// dark, light otherwise, so a new application palette recolours every view
// at its next paint), the Outfit faces, and the icons. Main thread.
#include <QColor>
#include <QFont>

#include <string_view>

#include "stream-player/window/player_image.hpp"
#include "stream-player/window/rules/player_assets.hpp"
#include "stream-player/window/rules/player_tokens.hpp"

class QWidget;

namespace zyl::player::PlayerStyle {

bool isDark(const QWidget& widget);
QColor color(PlayerToken token, bool dark);
QColor color(PlayerToken token, const QWidget& widget);

// Registers the four Outfit faces once per process (through the host
// style, whose faces are the same); failures are ignored.
void registerFonts();
// "Outfit-Regular", "Outfit-Medium", "Outfit-SemiBold" or "Outfit-Bold"
// at `size` points (weights 400 to 700); the system font of that size and
// weight when the face is not registered; an unknown name reads as
// "Outfit-Regular".
QFont font(std::string_view face, qreal size);

// The first of the icon folders whose "<name>.svg" (found with asset(), so
// the installation's folders come first) loads, as a template image; the
// empty 24 × 24 image when none does.
PlayerImage image(std::string_view name);

}  // namespace zyl::player::PlayerStyle
