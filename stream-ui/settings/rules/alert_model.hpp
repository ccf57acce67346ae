#pragma once
// A confirmation as a screen describes it: title, message and buttons in the
// order shown, each with its role. The view presents it while the screen
// offers one; Escape presses the cancel-role button. Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace zyl::ui::settings {

enum class AlertRole { plain, cancel, destructive };

struct AlertButton {
  std::string title{};
  AlertRole role = AlertRole::plain;
  std::function<void()> action{};
};

struct Alert {
  std::string title{};
  std::string message{};
  std::vector<AlertButton> buttons{};
};

}  // namespace zyl::ui::settings
