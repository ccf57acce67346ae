#pragma once
// A one-line label that ends in "…" when its text is wider than the label,
// instead of clipping. text() stays the whole text.
#include <QLabel>

namespace zyl::host {

class ElidingLabel : public QLabel {
 public:
  explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

  // What the label draws at its current width and font.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zyl::host
