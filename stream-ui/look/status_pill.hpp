#pragma once
// The receiver status badge: a dot and one elided line in the state's
// colour on a capsule of that colour at 12 %. Fixed height (30 compact, 50
// large); its width follows the content and shrinks (eliding the text)
// when the layout offers less. One accessible element named by its text.
#include <QWidget>

#include <optional>
#include <string>

#include "stream-ui/look/rules/status_pill_look.hpp"

namespace zyl::ui {

class ZYLStatusPill : public QWidget {
 public:
  ZYLStatusPill(ZYLReceiverState state, std::optional<std::string> label, bool compact, QWidget* parent = nullptr);

  void setState(ZYLReceiverState state, std::optional<std::string> label);
  const ZYLStatusPillLook& look() const { return look_; }
  // The text as drawn at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  QRectF textRect() const;
  ZYLReceiverState state_;
  std::optional<std::string> label_;
  bool compact_;
  ZYLStatusPillLook look_;
};

}  // namespace zyl::ui
