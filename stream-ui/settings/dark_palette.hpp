#pragma once
// The dark colour scheme the settings sheet forces, from the client's
// tokens: the background's end colour under windows, white text, cards
// for bases and buttons, gold for the highlight and links, mist for
// placeholders and disabled text. Main thread only.
#include <QPalette>

namespace zyl::ui {

QPalette settingsDarkPalette();

}  // namespace zyl::ui
