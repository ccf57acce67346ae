#pragma once
// The manager's footer bar, 48 high: "ZYL Stream · <version>", then the
// Android, Camera, About and Help buttons in the manager button style. Only
// About acts, and only when given an action; the others are always
// disabled. Main thread.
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
  QPushButton* const android;
  QPushButton* const camera;
  QPushButton* const aboutButton;
  QPushButton* const help;
};

}  // namespace zyl::player
