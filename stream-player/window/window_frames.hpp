#pragma once
// A player window's frame: kept in the player's defaults under its
// autosave name (the geometry as Base64), restored, and kept on its screen.
// Main thread.
#include <string>

#include "platform/user_defaults.hpp"

class QWidget;

namespace zyl::player::WindowFrames {

// Centres the window on the primary screen's available area.
void centre(QWidget& window);
// The frame saved under `name`, if any and readable.
void restore(QWidget& window, const platform::UserDefaults& defaults, const std::string& name);
void save(const QWidget& window, platform::UserDefaults& defaults, const std::string& name);
// Shrinks the window to its screen's available area where larger and
// moves it inside.
void clampToScreen(QWidget& window);

}  // namespace zyl::player::WindowFrames
