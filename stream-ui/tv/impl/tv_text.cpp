/*
 * Paints text cut to a number of lines, and symbols, in a given colour or the palette's. For
 * wrapped text, the size hint, the height for a width and the painting all take their lines from
 * linesAt, so the height asked for matches what is drawn at that width. Changes that can alter the
 * size call updateGeometry to make the layout ask again, while colour and centring changes just
 * repaint.
 */
#include "stream-ui/tv/impl/tv_text.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

#include <cmath>

#include "stream-ui/look/painted_dimming.hpp"
#include "stream-ui/look/symbol_image.hpp"

namespace zyl::ui {

ZYLTVText::ZYLTVText(std::string text, QFont font, std::optional<QColor> color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(color), maxLines_(maxLines) {
  setFont(font_);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Only wrapped text changes height with its width; a single line is always one line high.
  policy.setHeightForWidth(maxLines_ > 1);
  setSizePolicy(policy);
  setAccessibleName(QString::fromStdString(text_));
}

void ZYLTVText::setText(std::string text) {
  // Setting the same text again costs no new layout or repaint.
  if (text_ == text) return;
  text_ = std::move(text);
  setAccessibleName(QString::fromStdString(text_));
  updateGeometry();
  update();
}

void ZYLTVText::setColor(std::optional<QColor> color) {
  color_ = color;
  update();
}

void ZYLTVText::setCentred(bool centred) {
  centred_ = centred;
  update();
}

QStringList ZYLTVText::linesAt(qreal width) const {
  const QString text = QString::fromStdString(text_);
  const QFontMetricsF metrics(font_);
  if (maxLines_ <= 1) return {metrics.elidedText(text, Qt::ElideRight, width)};
  QTextLayout layout(text, font_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width must be set before textLength is read, and it decides where the next createLine
    // starts.
    line.setLineWidth(width);
    // With maxLines_ at 2, the first pass stores a wrapped line. On the second, lines.size() is 1,
    // equal to 2 - 1, so the remaining text is joined by simplified, elided as one line, and the
    // loop ends.
    if (static_cast<int>(lines.size()) == maxLines_ - 1) {
      // The last line allowed takes the rest, cut at the width.
      lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

QStringList ZYLTVText::shownLines() const { return linesAt(width()); }

QSize ZYLTVText::sizeHint() const {
  const QFontMetricsF metrics(font_);
  const qreal natural = metrics.horizontalAdvance(QString::fromStdString(text_));
  // Wrapped text asks for the height of its lines at the width it has.
  const qreal wrapAt = width() > 0 ? width() : natural + 1;
  const int lines = maxLines_ > 1 ? static_cast<int>(linesAt(wrapAt).size()) : 1;
  return {static_cast<int>(std::ceil(natural)), static_cast<int>(std::ceil(metrics.height() * lines))};
}

// A minimum width of 0 lets a layout squeeze the text, which is then elided or wrapped.
QSize ZYLTVText::minimumSizeHint() const { return {0, static_cast<int>(std::ceil(QFontMetricsF(font_).height()))}; }

int ZYLTVText::heightForWidth(int width) const {
  const auto lines = static_cast<int>(linesAt(width).size());
  return static_cast<int>(std::ceil(QFontMetricsF(font_).height() * std::max(lines, 1)));
}

void ZYLTVText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width can change the number of lines. Asking again only when the height is wrong keeps
  // resizes from setting off layouts without end.
  if (maxLines_ > 1 && heightForWidth(width()) != height()) updateGeometry();
}

void ZYLTVText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(paintedDimming(*this));
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font_);
  painter.setPen(color_.value_or(palette().color(QPalette::WindowText)));
  const QFontMetricsF metrics(font_);
  const auto lines = shownLines();
  const qreal block = metrics.height() * static_cast<qreal>(lines.size());
  // Centres the block vertically: two lines of 25 in a height of 60 start at 5. In a height of 40
  // the result would be -5, so it is held at 0 and the first line stays visible.
  qreal y = std::max<qreal>((height() - block) / 2, 0);
  for (const auto& line : lines) {
    const QRectF box(0, y, width(), metrics.height());
    painter.drawText(box, (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, line);
    y += metrics.height();
  }
}

ZYLTVSymbol::ZYLTVSymbol(std::string name, qreal side, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), side_(side), color_(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ZYLTVSymbol::setName(std::string name) {
  name_ = std::move(name);
  update();
}

QSize ZYLTVSymbol::sizeHint() const {
  const int side = static_cast<int>(std::ceil(side_));
  return {side, side};
}

void ZYLTVSymbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(paintedDimming(*this));
  // Read at paint time, so a palette change shows at the next repaint.
  const QColor color = color_.value_or(palette().color(QPalette::WindowText));
  // The symbol stays square when the widget is not: in 40 × 34 it is 34 wide and starts at x = 3.
  const qreal side = std::min<qreal>(width(), height());
  const QImage image = ZYLSymbolImage(name_, side, color, devicePixelRatioF());
  painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), image);
}

}  // namespace zyl::ui
