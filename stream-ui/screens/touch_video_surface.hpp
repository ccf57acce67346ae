#pragma once
// The session's video surface that forwards touches: a press, the moves
// while pressed and the release of the left button (or of a touch, which
// Qt turns into these) become began / moved / ended with the position as
// a fraction of the picture as drawn (fitted or filling). Points off the
// picture are passed as computed; the receiver clamps them. It clips its
// picture to a continuous rounded rectangle. Main thread only.
#include <functional>

#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/view/video_surface.hpp"

namespace zyl::ui {

class ZYLTouchVideoSurface : public ZYLVideoSurface {
 public:
  using SendTouch = std::function<void(core::ZYLRemoteTouchPhase, double normalizedX, double normalizedY)>;

  ZYLTouchVideoSurface(std::shared_ptr<ZYLVideoDisplay> display, ZYLVideoFormat format, bool stretch,
                       SendTouch sendTouch, QWidget* parent = nullptr);

  void setFormat(ZYLVideoFormat format);
  void setStretch(bool stretch);
  void setSendTouch(SendTouch sendTouch) { sendTouch_ = std::move(sendTouch); }

  static constexpr qreal kCornerRadius = 12;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void forward(core::ZYLRemoteTouchPhase phase, QPointF position);
  void applyMask();

  ZYLVideoFormat format_;
  bool stretch_;
  SendTouch sendTouch_;
  bool pressed_ = false;
};

}  // namespace zyl::ui
