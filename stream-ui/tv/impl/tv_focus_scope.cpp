/*
 * Turns key events on one stage widget into focus moves and presses on a list of buttons. The
 * event filter sends arrows to move, which measures the buttons afresh and lets nextFocus pick an
 * index, while the select keys press and release the focused button. Moves and clicks both end in
 * focus, the one place that changes focused_. The indices from firstFocus and nextFocus are used
 * on elements_, so candidates must keep its length and order.
 */
#include "stream-ui/tv/impl/tv_focus_scope.hpp"

#include <QKeyEvent>
#include <QWidget>

namespace zyl::ui {
namespace {

std::optional<ZYLFocusDirection> directionOf(int key) {
  switch (key) {
    case Qt::Key_Up:
      return ZYLFocusDirection::up;
    case Qt::Key_Down:
      return ZYLFocusDirection::down;
    case Qt::Key_Left:
      return ZYLFocusDirection::left;
    case Qt::Key_Right:
      return ZYLFocusDirection::right;
    default:
      return std::nullopt;
  }
}

bool isSelect(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space; }

}  // namespace

ZYLTVFocusScope::ZYLTVFocusScope(QWidget* stage) : QObject(stage), stage_(stage) {
  stage_->setFocusPolicy(Qt::StrongFocus);
  stage_->installEventFilter(this);
}

void ZYLTVFocusScope::setElements(std::vector<ZYLTVButton*> elements) {
  elements_.clear();
  for (auto* element : elements) {
    element->setClickedHook([this](ZYLTVButton* button) {
      if (button->isEnabled()) focus(button);
    });
    elements_.emplace_back(element);
  }
}

ZYLStageRect ZYLTVFocusScope::stageRect(const ZYLTVButton& button) const {
  const QRectF plate = button.plateRect();
  const QPointF at = button.mapTo(stage_, plate.topLeft());
  return {at.x(), at.y(), plate.width(), plate.height()};
}

std::vector<ZYLFocusCandidate> ZYLTVFocusScope::candidates() const {
  std::vector<ZYLFocusCandidate> list;
  for (const auto& element : elements_) {
    if (!element) {
      // A deleted button still fills its slot, marked as unavailable, so that entry 2 here is
      // still elements_[2].
      list.push_back({{}, false});
      continue;
    }
    list.push_back({stageRect(*element), element->isEnabled() && element->isVisibleTo(stage_)});
  }
  return list;
}

void ZYLTVFocusScope::shown() {
  if (focused_) return;
  const auto list = candidates();
  if (const auto first = firstFocus(list)) focus(elements_[*first]);
}

void ZYLTVFocusScope::focus(ZYLTVButton* button) {
  if (focused_ == button) return;
  if (focused_) {
    focused_->cancelPress();
    focused_->setFocused(false);
  }
  focused_ = button;
  if (focused_) focused_->setFocused(true);
  // Focusing null takes the ring off the old button without calling moved_.
  if (moved_ && focused_) moved_(focused_);
}

void ZYLTVFocusScope::move(ZYLFocusDirection direction) {
  if (!focused_) {
    shown();
    return;
  }
  const auto list = candidates();
  if (const auto next = nextFocus(stageRect(*focused_), list, direction)) focus(elements_[*next]);
}

bool ZYLTVFocusScope::eventFilter(QObject* watched, QEvent* event) {
  if (watched != stage_) return false;
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool down = event->type() == QEvent::KeyPress;
  if (const auto direction = directionOf(key->key())) {
    if (down) move(*direction);
    // Arrow releases are consumed too, and auto-repeated presses each move focus again.
    return true;
  }
  if (isSelect(key->key())) {
    // Repeats are swallowed, so a held key gives a single press.
    if (key->isAutoRepeat()) return true;
    if (down) {
      if (focused_) {
        keyPressed_ = focused_;
        focused_->press();
      }
    } else if (keyPressed_) {
      // The button that got the press gets the release, even if focus has moved in between. The
      // member is cleared first, so nothing that release sets off finds a press still pending.
      QPointer<ZYLTVButton> pressed = keyPressed_;
      keyPressed_ = nullptr;
      pressed->release();
    }
    return true;
  }
  return false;  // Escape and the rest go on to the root screen
}

}  // namespace zyl::ui
