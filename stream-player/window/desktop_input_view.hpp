#pragma once
// The transparent surface over a session's video that captures the local
// keyboard, mouse and wheel and hands each event to its input mapper, which
// passes records on to the session's extensions; the view never sends
// anything itself. In relative mode it grabs the pointer when it enters a
// window, hides the cursor and keeps the pointer at its centre, so motion
// arrives as deltas; where the grab fails (offscreen, Wayland) the cursor
// stays visible and deltas come from successive positions. GUI thread only.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "stream-player/input/desktop_input_mapper.hpp"

class QWindow;

namespace zyl::player {

class DesktopInputView : public QWidget {
  Q_OBJECT

 public:
  explicit DesktopInputView(DesktopInputMapper::Sink sink = {}, QWidget* parent = nullptr);
  ~DesktopInputView() override;

  // The session's extensions (weak), the host's source size, the mouse mode
  // and the remainders.
  DesktopInputMapper& mapper() { return mapper_; }
  const DesktopInputMapper& mapper() const { return mapper_; }
  bool cursorHidden() const { return cursorHidden_; }
  bool detached() const { return detached_; }

  // Gives the pointer grab back, then shows the cursor; each at most once
  // per grab and hide, so the application's cursor stack stays balanced.
  void restoreCursor();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void enterWindow();
  void grab(QWindow* handle);
  QPoint centre() const;
  void recentre();
  // The event as the mapper's pointer: its place in the view and, in
  // relative mode, its motion since the last one.
  DesktopInputMapper::Pointer pointer(const QMouseEvent& event);

  DesktopInputMapper mapper_;
  bool cursorHidden_ = false;
  bool detached_ = false;
  bool entered_ = false;
  QPointer<QWindow> grabbed_;
  QPointer<QWindow> awaitingExpose_;
  std::optional<QPointF> lastPosition_;
};

}  // namespace zyl::player
