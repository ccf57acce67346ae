#pragma once
// Keeps palette roles of a widget (and so of the children that inherit
// them) at token colours of its window's appearance: set at once and again
// after every palette change, so a new application palette recolours the
// texts too. Never touches the window colour the appearance is read from.
// Main thread; what it installs lives as long as the widget.
#include <QPalette>

#include <utility>
#include <vector>

#include "stream-player/window/rules/player_tokens.hpp"

class QWidget;

namespace zyl::player {

using TokenRoles = std::vector<std::pair<QPalette::ColorRole, PlayerToken>>;

// A later call for the same widget replaces the roles it keeps.
void keepTokenColors(QWidget& widget, TokenRoles roles);

}  // namespace zyl::player
