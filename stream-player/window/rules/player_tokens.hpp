#pragma once
// The colour tokens every player and shell view draws with. Each adaptive
// token holds a dark and a light value; `accent` and `accentInk` are the
// same in both appearances.
#include <array>
#include <string_view>

#include "stream-host/window/rules/style_colors.hpp"

namespace zyl::player {

using host::Rgb;

enum class PlayerToken { accent, accentInk, background, pane, card, field, text, secondary, border, ok, error };

inline constexpr std::array kPlayerTokens{PlayerToken::accent, PlayerToken::accentInk, PlayerToken::background,
                                          PlayerToken::pane,   PlayerToken::card,      PlayerToken::field,
                                          PlayerToken::text,   PlayerToken::secondary, PlayerToken::border,
                                          PlayerToken::ok,     PlayerToken::error};

struct TokenColors {
  Rgb dark;
  Rgb light;
};

TokenColors tokenColors(PlayerToken token);
// The value for a window that draws dark, or light (anything not dark).
Rgb tokenValue(PlayerToken token, bool dark);
// "accent", "accentInk", … as the views name them.
std::string_view tokenName(PlayerToken token);

}  // namespace zyl::player
