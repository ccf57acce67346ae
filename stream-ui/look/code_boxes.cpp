/*
 * Splits a code into tiles and paints them, with layout and drawing using the same tile measuring.
 * The constructor and setCode() both go through rebuild(), which derives tiles_ from code_, so the
 * two stay in step. paintEvent() then takes its characters from tiles_ and its rectangles from
 * tileRects(). The text size is looked up at paint time and not stored, so a changed environment
 * needs no rebuild.
 */
#include "stream-ui/look/code_boxes.hpp"

#include <QPainter>

#include <cmath>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {

ZYLCodeBoxes::ZYLCodeBoxes(std::string code, bool television, QWidget* parent)
    : QWidget(parent), code_(std::move(code)), television_(television) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  rebuild();
}

void ZYLCodeBoxes::setCode(std::string code) {
  code_ = std::move(code);
  rebuild();
}

void ZYLCodeBoxes::rebuild() {
  tiles_ = codeTiles(code_);
  setAccessibleName(QString::fromStdString(tiles_.accessibleLabel));
  update();
}

bool ZYLCodeBoxes::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) {
    updateGeometry();
    update();
  }
  return QWidget::event(event);
}

std::array<QRectF, 4> ZYLCodeBoxes::tileRects() const {
  const auto size = codeTileSize(width(), height(), television_);
  // Four shares and three gaps fill the width. With a width of 430 and a spacing of 10, say, a
  // share is 100, and a tile 80 wide in the second share starts at 110 + 10 = 120.
  const auto spacing = codeBoxMeasures(television_).spacing;
  // Each tile sits centred in its equal share of the row.
  const qreal share = std::max(0.0, (width() - 3 * spacing) / 4);
  std::array<QRectF, 4> rects;
  for (int index = 0; index < 4; ++index) {
    const qreal left = index * (share + spacing) + (share - size.width) / 2;
    rects[index] = QRectF(left, (height() - size.height) / 2, size.width, size.height);
  }
  return rects;
}

QSize ZYLCodeBoxes::sizeHint() const {
  const int width = television_ ? 901 : 400;
  return {width, heightForWidth(width)};
}

int ZYLCodeBoxes::heightForWidth(int width) const {
  // The huge height leaves the width to decide the tile size.
  return static_cast<int>(std::floor(codeTileSize(width, 1e9, television_).height));
}

void ZYLCodeBoxes::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto measures = codeBoxMeasures(television_, clientEnvironment(this).textSize);
  painter.setFont(qtFont(measures.font));
  const auto rects = tileRects();
  for (int index = 0; index < 4; ++index) {
    const auto path = continuousRoundedRect(rects[index], measures.cornerRadius);
    painter.fillPath(path, qtColor(ZYLDesign::ink));
    // A 1-point line centred on the outline.
    painter.strokePath(path, QPen(qtColor(ZYLDesign::border), 1));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rects[index], Qt::AlignCenter, QString::fromStdString(tiles_.characters[index]));
  }
}

}  // namespace zyl::ui
