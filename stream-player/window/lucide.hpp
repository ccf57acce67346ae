#pragma once
// A line icon of the player's views: PlayerStyle::image(name) fitted into a
// square of `size` points with its aspect ratio kept, in the widget's
// foreground colour (its palette's window text). An unknown name draws
// nothing but keeps its square. No accessible name of its own: the
// control it stands in carries the label. Main thread.
#include <QWidget>

#include <string>

#include "stream-player/window/player_image.hpp"

namespace zyl::player {

class Lucide : public QWidget {
  Q_OBJECT

 public:
  Lucide(std::string name, qreal size, QWidget* parent = nullptr);

  const std::string& name() const { return name_; }
  const PlayerImage& image() const { return image_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  qreal size_;
  PlayerImage image_;
};

}  // namespace zyl::player
