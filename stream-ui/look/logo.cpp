/*
 * Paints the brand mark from vector paths, alone in ZYLLogoMark or beside the two words in
 * ZYLLogo. Both widgets call paintLogoMark(), which works in fixed design coordinates and leaves
 * size to the painter's scale. ZYLLogo paints the mark itself and holds no ZYLLogoMark, so it has
 * no child for a screen reader to find. The standalone mark is instead hidden from screen readers
 * through an accessibility factory.
 */
#include "stream-ui/look/logo.hpp"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {
namespace {

constexpr qreal kDesignSide = 77;
constexpr qreal kRowSpacing = 6;

// Our own artwork: a gold frame along the top, right and bottom edges whose
// inner edge is a right-pointing triangle, and two gold glyphs (a "Z" and a
// short stream bar) inside it.
QPainterPath foreground() {
  QPainterPath frame;
  frame.moveTo(14, 14);
  frame.lineTo(63, 14);
  frame.lineTo(63, 63);
  frame.lineTo(14, 63);
  frame.lineTo(14, 56);
  // The triangle's tip lies on the mark's centre line: halfway between 21 and 56 is 38.5, which is
  // also half of 77. The glyphs are centred on the same line.
  frame.lineTo(52, 38.5);
  frame.lineTo(14, 21);
  frame.closeSubpath();

  QPainterPath glyphs;
  // "Z": top bar, diagonal, bottom bar.
  glyphs.moveTo(18, 31);
  glyphs.lineTo(30, 31);
  glyphs.lineTo(30, 33.5);
  glyphs.lineTo(22.5, 43.5);
  glyphs.lineTo(30, 43.5);
  glyphs.lineTo(30, 46);
  glyphs.lineTo(18, 46);
  glyphs.lineTo(18, 43.5);
  glyphs.lineTo(25.5, 33.5);
  glyphs.lineTo(18, 33.5);
  glyphs.closeSubpath();
  // The stream: a bar narrowing towards the triangle's tip.
  glyphs.moveTo(34, 36);
  // The bar's height falls from 5 at the left (36 to 41) to 2 at the right (37.5 to 39.5).
  glyphs.lineTo(44, 37.5);
  glyphs.lineTo(44, 39.5);
  glyphs.lineTo(34, 41);
  glyphs.closeSubpath();

  QPainterPath both = frame;
  both.addPath(glyphs);
  // All three outlines run clockwise, so with this rule an overlap would be filled; the default
  // odd-even rule would cut it out.
  both.setFillRule(Qt::WindingFill);
  return both;
}

ZYLFontSpec wordFont(bool compact, ZYLTextSize textSize) {
  return ZYLDesign::font(compact ? 22 : 32, ZYLFontWeight::bold, textSize);
}

// The mark is decoration: screen readers skip it (an invisible element).
class HiddenMarkAccessible : public QAccessibleWidget {
 public:
  explicit HiddenMarkAccessible(QWidget* mark) : QAccessibleWidget(mark, QAccessible::Graphic) {}
  QAccessible::State state() const override {
    auto state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
};

// The class name is ignored and the object's real type tested, because ZYLLogoMark declares no
// Q_OBJECT and Qt reports it under its base class's name. Null tells Qt to go on looking for
// another interface. Qt takes ownership of the one returned.
QAccessibleInterface* hiddenMarkFactory(const QString&, QObject* object) {
  auto* mark = dynamic_cast<ZYLLogoMark*>(object);
  return mark != nullptr ? new HiddenMarkAccessible(mark) : nullptr;
}

}  // namespace

// Saves and restores the painter, so the scale and render hint do not leak into what the caller
// draws next.
void paintLogoMark(QPainter& painter, qreal scale) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  QLinearGradient gradient(QPointF(9.4, 15.4), QPointF(73.7, 39.8));
  gradient.setColorAt(0, QColor(59, 75, 180));
  gradient.setColorAt(1, QColor(1, 6, 39));
  // The corner radius is a quarter of the side: 77 / 4 = 19.25.
  painter.fillPath(continuousRoundedRect(QRectF(0, 0, kDesignSide, kDesignSide), 19.25), gradient);
  painter.fillPath(foreground(), qtColor(ZYLDesign::gold));
  painter.restore();
}

ZYLLogoMark::ZYLLogoMark(QWidget* parent) : QWidget(parent) {
  // The static makes the factory register once per process, however many marks are created.
  static const bool installed = (QAccessible::installFactory(hiddenMarkFactory), true);
  (void)installed;
}

void ZYLLogoMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The shorter side decides: in a 100 × 60 widget the scale is 60 / 77, about 0.78, and the mark
  // covers 60 × 60.
  paintLogoMark(painter, std::min(width(), height()) / kDesignSide);
}

ZYLLogo::ZYLLogo(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
  setAccessibleName("ZYL Stream");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool ZYLLogo::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) {
    // The size policy is fixed, so the layout must ask for the new hint or larger words would be
    // cut off.
    updateGeometry();
    update();
  }
  return QWidget::event(event);
}

// Adds up the same pieces that paintEvent() places: mark, gap, "ZYL", row spacing, "STREAM". The
// gaps of 8 and 12 appear in both, so change them together.
QSize ZYLLogo::sizeHint() const {
  const QFontMetricsF metrics(qtFont(wordFont(compact_, clientEnvironment(this).textSize)));
  const qreal spacing = compact_ ? 8 : 12;
  const qreal words = metrics.horizontalAdvance("ZYL") + kRowSpacing + metrics.horizontalAdvance("STREAM");
  const qreal height = std::max<qreal>(markSide(), metrics.height());
  return {static_cast<int>(std::ceil(markSide() + spacing + words)), static_cast<int>(std::ceil(height))};
}

void ZYLLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal side = markSide();
  painter.save();
  painter.translate(0, (height() - side) / 2);
  paintLogoMark(painter, side / kDesignSide);
  painter.restore();

  const QFont font = qtFont(wordFont(compact_, clientEnvironment(this).textSize));
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  // Centres the text's ascent and descent in the height. At a height of 52 with an ascent of 30
  // and a descent of 8, the baseline is at 37 and the text reaches from 7 to 45, leaving 7 on both
  // sides.
  const qreal baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
  qreal x = side + (compact_ ? 8 : 12);
  painter.setPen(Qt::white);
  painter.drawText(QPointF(x, baseline), "ZYL");
  x += metrics.horizontalAdvance("ZYL") + kRowSpacing;
  painter.setPen(qtColor(ZYLDesign::gold));
  painter.drawText(QPointF(x, baseline), "STREAM");
}

}  // namespace zyl::ui
