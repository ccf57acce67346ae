#pragma once
// The session toolbar's two small buttons: ActionButton shows a line icon
// (20) and its title, 8 apart, in PlayerButtonStyle; IconAction shows only
// the icon in a 20-wide frame, its title being the tooltip and the
// accessible name. Both call `action` when pressed. Main thread.
#include <functional>
#include <string>

#include <QPushButton>

namespace zyl::player {

class ActionButton : public QPushButton {
  Q_OBJECT

 public:
  ActionButton(const std::string& title, const std::string& icon, bool primary, bool compact,
               std::function<void()> action, QWidget* parent = nullptr);
};

class IconAction : public QPushButton {
  Q_OBJECT

 public:
  IconAction(const std::string& title, const std::string& icon, std::function<void()> action,
             QWidget* parent = nullptr);
};

}  // namespace zyl::player
