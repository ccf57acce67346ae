#pragma once
// The manager's footer bar, 48 high: "ZYL Stream · <version>", room for a
// status line, then the Android, Camera, About and Help buttons in the
// manager button style. Only About acts, and only when given an action;
// the others are always disabled. Main thread.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace zyl::player {

class DesktopManagerFooter : public QWidget {
  Q_OBJECT

 public:
  explicit DesktopManagerFooter(std::function<void()> about = {}, std::optional<std::string> version = std::nullopt,
                                QWidget* parent = nullptr);

  QLabel* const title;
  // A one-line status after the title, cut with "…" where it runs long;
  // empty unless its owner fills it.
  QLabel* const status;
  QPushButton* const android;
  QPushButton* const camera;
  QPushButton* const aboutButton;
  QPushButton* const help;
};

}  // namespace zyl::player
