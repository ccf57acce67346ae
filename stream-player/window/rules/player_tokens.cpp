#include "stream-player/window/rules/player_tokens.hpp"

namespace zyl::player {

TokenColors tokenColors(PlayerToken token) {
  switch (token) {
    case PlayerToken::accent: return {host::kAccent, host::kAccent};
    case PlayerToken::accentInk: return {host::kAccentInk, host::kAccentInk};
    case PlayerToken::background: return {{2, 18, 41}, {242, 244, 246}};
    case PlayerToken::pane: return {{19, 30, 51}, {242, 244, 246}};
    case PlayerToken::card: return {{27, 39, 58}, {255, 255, 255}};
    case PlayerToken::field: return {{16, 27, 49}, {246, 248, 250}};
    case PlayerToken::text: return {{244, 246, 250}, {23, 32, 44}};
    case PlayerToken::secondary: return {{178, 189, 207}, {83, 97, 116}};
    case PlayerToken::border: return {{71, 83, 105}, {214, 221, 229}};
    case PlayerToken::ok: return {{133, 216, 174}, {20, 100, 60}};
    case PlayerToken::error: return {{255, 146, 155}, {163, 35, 48}};
  }
  return {};
}

Rgb tokenValue(PlayerToken token, bool dark) {
  const auto colors = tokenColors(token);
  return dark ? colors.dark : colors.light;
}

std::string_view tokenName(PlayerToken token) {
  switch (token) {
    case PlayerToken::accent: return "accent";
    case PlayerToken::accentInk: return "accentInk";
    case PlayerToken::background: return "background";
    case PlayerToken::pane: return "pane";
    case PlayerToken::card: return "card";
    case PlayerToken::field: return "field";
    case PlayerToken::text: return "text";
    case PlayerToken::secondary: return "secondary";
    case PlayerToken::border: return "border";
    case PlayerToken::ok: return "ok";
    case PlayerToken::error: return "error";
  }
  return "";
}

}  // namespace zyl::player
