#pragma once
// An icon of the manager pages: "<name>.svg" from the installation's
// "Manager/" folder, else from the source tree's icon set, read anew each
// time the view is built. Its frame is `width` (or `size`) wide and `size`
// high, the picture fitted in it with its aspect ratio kept and centred.
// Every icon is a template in the widget's foreground colour except
// "android-quon", which keeps its own colours. When neither file loads the
// view is hidden and takes no space. No accessible name of its own.
// Main thread.
#include <QWidget>

#include <optional>
#include <string>

#include "stream-player/window/player_image.hpp"

namespace zyl::player {

class ManagerIcon : public QWidget {
  Q_OBJECT

 public:
  ManagerIcon(std::string name, qreal size, std::optional<qreal> width = std::nullopt, QWidget* parent = nullptr);

  const std::string& name() const { return name_; }
  bool loaded() const { return !image_.isNull(); }
  const PlayerImage& image() const { return image_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  QSizeF frame_;
  PlayerImage image_;
};

}  // namespace zyl::player
