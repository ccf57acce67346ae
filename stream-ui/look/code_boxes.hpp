#pragma once
// The receiver's access code as four tiles, one character each, sharing the
// width (square tiles, or 1.6 : 1 on the television) on `ink` with a
// 1-point `border` outline. The characters take the widget's foreground
// colour. One accessible element: "<device code>: <code>".
#include <QWidget>

#include <array>
#include <string>

#include "stream-ui/look/rules/code_tiles.hpp"

namespace zyl::ui {

class ZYLCodeBoxes : public QWidget {
 public:
  ZYLCodeBoxes(std::string code, bool television, QWidget* parent = nullptr);

  void setCode(std::string code);
  const ZYLCodeTiles& tiles() const { return tiles_; }
  // Where each tile lies at the current size.
  std::array<QRectF, 4> tileRects() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  std::string code_;
  bool television_;
  ZYLCodeTiles tiles_;
};

}  // namespace zyl::ui
