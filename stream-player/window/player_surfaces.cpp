/*
 * Gives an existing widget its margins, font and colours in place; colours are passed on as
 * tokens, not as fixed values.
 */
#include "stream-player/window/player_surfaces.hpp"

#include <QLayout>
#include <QWidget>

#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {

void playerCard(QWidget& widget) {
  widget.setContentsMargins(20, 20, 20, 20);
  // The widget's margins and its layout's margins add up, so the layout's are cleared to keep the
  // room at 20. This reaches only a layout that is already installed, so set the layout first.
  if (auto* layout = widget.layout()) layout->setContentsMargins(0, 0, 0, 0);
  paintTokenSurface(widget, {PlayerToken::card, PlayerToken::border, 10});
}

void playerPage(QWidget& widget) {
  widget.setFont(PlayerStyle::font("Outfit-Regular", 16));
  keepTokenColors(widget, {{QPalette::WindowText, PlayerToken::text},
                           {QPalette::Text, PlayerToken::text},
                           {QPalette::ButtonText, PlayerToken::text},
                           {QPalette::Highlight, PlayerToken::accent},
                           {QPalette::HighlightedText, PlayerToken::accentInk}});
  paintTokenSurface(widget, {PlayerToken::background, std::nullopt, 0});
}

}  // namespace zyl::player
