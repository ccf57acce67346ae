/*
 * Resolves the player's colour tokens, face names and icon names to Qt values, leaving the palette
 * test, the colour conversion and the fonts to the host style.
 */
#include "stream-player/window/player_style.hpp"

#include <QWidget>

#include <string>

#include "stream-host/window/zyl_style.hpp"

namespace zyl::player::PlayerStyle {

// The window's palette decides, so a palette set on the widget itself does not change the answer.
bool isDark(const QWidget& widget) {
  const QWidget* window = widget.window();
  return host::ZYLStyle::isDark(window ? window->palette() : widget.palette());
}

QColor color(PlayerToken token, bool dark) { return host::ZYLStyle::color(tokenValue(token, dark)); }
QColor color(PlayerToken token, const QWidget& widget) { return color(token, isDark(widget)); }

// One face that is already registered is enough to skip the whole registration.
void registerFonts() {
  // The host window registers the same faces; a second registration would
  // only add duplicates.
  for (const auto face : host::kTypefaceFaces) {
    if (!host::ZYLStyle::registeredFamily(face).isEmpty()) return;
  }
  host::ZYLStyle::registerFonts();
}

// "Outfit-Bold" matches the bold face and gives its weight; a name that matches nothing leaves the
// regular face chosen.
QFont font(std::string_view face, qreal size) {
  auto chosen = host::TypefaceFace::regular;
  for (const auto candidate : host::kTypefaceFaces) {
    if (host::postScriptName(candidate) == face) chosen = candidate;
  }
  return host::ZYLStyle::font(size, host::faceWeight(chosen));
}

PlayerImage image(std::string_view name) {
  const auto file = std::string(name) + ".svg";
  for (const auto folder : iconSourceFolders()) {
    const auto path = asset(file, folder);
    if (!path) continue;
    if (auto loaded = PlayerImage::load(*path); !loaded.isNull()) return loaded;
  }
  return {};
}

}  // namespace zyl::player::PlayerStyle
