#pragma once
// The brand: ZYLLogoMark paints the square mark in a 77 × 77 design space
// scaled by min(width, height) / 77 from the top-left corner (extra room in
// a non-square frame stays empty); ZYLLogo is the mark beside "ZYL" in
// white and "STREAM" in gold on one line, one accessible element named
// "ZYL Stream" with nothing inside it.
#include <QWidget>

class QPainter;

namespace zyl::ui {

// Paints the mark at `scale` from the painter's origin.
void paintLogoMark(QPainter& painter, qreal scale);

class ZYLLogoMark : public QWidget {
 public:
  explicit ZYLLogoMark(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {77, 77}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ZYLLogo : public QWidget {
 public:
  explicit ZYLLogo(bool compact, QWidget* parent = nullptr);

  int markSide() const { return compact_ ? 38 : 52; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool compact_;
};

}  // namespace zyl::ui
