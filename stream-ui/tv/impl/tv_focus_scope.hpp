#pragma once
// One per canvas: the television focus engine's stand-in. It holds the
// canvas's focusable buttons, moves focus between them by position on the
// stage (nextFocus) with the arrow keys, presses and activates the focused
// one with Return, Enter or Space, and leaves every other key (Escape) to
// the widgets above. When the canvas is shown with nothing focused, the
// top-most then left-most enabled button takes focus. A click focuses the
// button and presses it. A focused button that becomes disabled keeps its
// ring until focus moves. Main thread only.
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "stream-ui/tv/impl/tv_button.hpp"
#include "stream-ui/tv/rules/impl/tv_focus.hpp"

namespace zyl::ui {

class ZYLTVFocusScope : public QObject {
 public:
  // `stage` is the canvas: it receives the keys, and its coordinates are
  // the stage's.
  explicit ZYLTVFocusScope(QWidget* stage);

  // The buttons in the canvas's order; the focused one stays focused when
  // it is among them.
  void setElements(std::vector<ZYLTVButton*> elements);
  // The canvas appeared: focus the first element unless one has focus.
  void shown();
  void focus(ZYLTVButton* button);
  void move(ZYLFocusDirection direction);
  ZYLTVButton* focused() const { return focused_; }
  // Runs after focus moved (the canvas scrolls the new one into view).
  void setMoved(std::function<void(ZYLTVButton*)> moved) { moved_ = std::move(moved); }
  // A button's plate on the stage.
  ZYLStageRect stageRect(const ZYLTVButton& button) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<ZYLFocusCandidate> candidates() const;
  QWidget* stage_;
  std::vector<QPointer<ZYLTVButton>> elements_;
  QPointer<ZYLTVButton> focused_;
  QPointer<ZYLTVButton> keyPressed_;
  std::function<void(ZYLTVButton*)> moved_;
};

}  // namespace zyl::ui
