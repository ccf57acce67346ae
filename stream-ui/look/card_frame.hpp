#pragma once
// A container that draws the card colour behind its children in a
// continuous rounded rectangle of a fixed radius. It neither clips them nor
// pads them: callers pad first (the layout's margins), then frame.
#include <QWidget>

namespace zyl::ui {

class ZYLCardFrame : public QWidget {
 public:
  explicit ZYLCardFrame(qreal radius, QWidget* parent = nullptr);
  qreal radius() const { return radius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
};

}  // namespace zyl::ui
