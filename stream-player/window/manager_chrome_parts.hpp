#pragma once
// The painted controls of the manager's header: a plain button whose look
// (fill, 1-point outline, radius 12) is token colours read at each paint,
// holding a row of children (icon, text) that never take the clicks, and
// optionally opening a menu below itself. Main thread.
#include <QAbstractButton>

#include <optional>

#include "stream-player/window/rules/player_tokens.hpp"

class QHBoxLayout;
class QMenu;

namespace zyl::player {

class ChromeButton : public QAbstractButton {
  Q_OBJECT

 public:
  ChromeButton(QSize frame, QWidget* parent = nullptr);

  // No fill when absent.
  void setLook(std::optional<PlayerToken> fill, std::optional<PlayerToken> outline);
  // The row the label's parts go in; added parts pass clicks through.
  void add(QWidget* part);
  QHBoxLayout* row() const { return row_; }
  // A click pops `menu` up under the button (no indicator is drawn).
  void setMenu(QMenu* menu);
  QMenu* menu() const { return menu_; }

  QSize sizeHint() const override { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize frame_;
  std::optional<PlayerToken> fill_;
  std::optional<PlayerToken> outline_;
  QHBoxLayout* row_;
  QMenu* menu_ = nullptr;
};

}  // namespace zyl::player
