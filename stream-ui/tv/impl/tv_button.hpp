#pragma once
// The television's focusable button: a rounded plate (gold when focused or
// marked gold, while enabled) filled edge to edge by its content in 30
// medium, a white ring 4 outside the plate while focused, dimmed when
// disabled or pressed (children that paint themselves read the dimming
// through paintedDimming). The widget keeps a 6-point margin around the frame
// its container gives (frame()), so the ring is never clipped: place it
// with placeTVButton. The label colour reaches every child through the
// palette. Focus belongs to ZYLTVFocusScope; pressed while the mouse button
// is held, activating on release inside. Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "stream-ui/tv/rules/impl/tv_button_look.hpp"

namespace zyl::ui {

class ZYLTVButton : public QWidget {
 public:
  // `content` becomes the button's child; null leaves an empty plate.
  ZYLTVButton(std::function<void()> action, bool gold, QWidget* content, QWidget* parent = nullptr);

  void setAction(std::function<void()> action) { action_ = std::move(action); }
  void setGold(bool gold);
  void setFocused(bool focused);
  bool focused() const { return focused_; }
  bool pressed() const { return pressed_; }
  // A further opacity over the style's own (the host card's offline dimming).
  void setExtraOpacity(double opacity);
  double paintedOpacity() const;

  // Press and release as the remote's select key does: the action runs on
  // a release that follows a press, while enabled.
  void press();
  void release();
  void cancelPress();

  ZYLTVButtonLook look() const;
  // The plate, in the widget's coordinates.
  QRectF plateRect() const;
  QWidget* content() const { return content_; }
  // Asked on a mouse press before the press begins (the scope focuses it).
  void setClickedHook(std::function<void(ZYLTVButton*)> hook) { clickedHook_ = std::move(hook); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void restyle();

  std::function<void()> action_;
  bool gold_;
  bool focused_ = false;
  bool pressed_ = false;
  double extraOpacity_ = 1;
  QWidget* content_ = nullptr;
  std::function<void(ZYLTVButton*)> clickedHook_;
};

// Gives `button` the frame `frame` (in its parent's coordinates): the widget
// takes the frame and the ring's margin around it.
void placeTVButton(ZYLTVButton& button, const QRect& frame);

}  // namespace zyl::ui
