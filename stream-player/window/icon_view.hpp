#pragma once
// An icon in a frame: the image fitted into it with its aspect ratio kept
// and centred, a template in the widget's foreground colour (its palette's
// window text). An empty image either keeps the frame (drawing nothing) or
// hides the view so that it takes no space. No accessible name of its own:
// the control it stands in carries the label. Main thread.
#include <QWidget>

#include <string>

#include "stream-player/window/player_image.hpp"

namespace zyl::player {

class IconView : public QWidget {
  Q_OBJECT

 public:
  enum class WhenEmpty { keepFrame, takeNoSpace };

  IconView(std::string name, PlayerImage image, QSizeF frame, WhenEmpty whenEmpty, QWidget* parent = nullptr);

  const std::string& name() const { return name_; }
  const PlayerImage& image() const { return image_; }
  bool loaded() const { return !image_.isNull(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  PlayerImage image_;
  QSizeF frame_;
  bool shown_;
};

}  // namespace zyl::player
