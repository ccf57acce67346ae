/*
 * Draws a device card from look_, a description that deviceCardLook() derives from the device and
 * its selection. rebuild() refreshes that description, the cached images and the button's own
 * state, and runs for new inputs and for a changed environment. geometryAt() is the one source of
 * positions: painting, text elision and the spinner's placement all ask it, so they agree at a
 * given size. The spinner is a child widget that has to be moved by hand, while the other pieces
 * are painted directly.
 */
#include "stream-ui/look/device_card.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "stream-ui/look/bundled_asset.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/look/symbol_image.hpp"

namespace zyl::ui {
namespace {

constexpr ZYLDeviceCardMeasures kMeasures{};

// Scales an image to the largest size that keeps its proportions inside the frame, and centres it
// there. An image of 200 × 100 in a 40 × 40 frame becomes 40 × 20, placed 10 below the frame's
// top. An empty image has no proportions to keep, so the frame itself is returned.
QRectF fitted(QSizeF image, const QRectF& frame) {
  if (image.isEmpty()) return frame;
  const QSizeF size = image.scaled(frame.size(), Qt::KeepAspectRatio);
  return {frame.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

}  // namespace

ZYLDeviceCard::ZYLDeviceCard(ZYLDevicePresentation device, bool selected, std::function<void()> action,
                             QWidget* parent)
    : QAbstractButton(parent), device_(std::move(device)), selected_(selected), action_(std::move(action)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The measured height is that of the surface, so the ring's margin is added above and below: 67
  // becomes 69.
  setFixedHeight(static_cast<int>(kMeasures.height) + 2 * kRingMargin);
  setFocusPolicy(Qt::StrongFocus);
  // Must exist before rebuild(), which shows or hides it and moves it.
  spinner_ = new ZYLSpinner(ZYLSpinnerSize::regular, qtColor(ZYLDesign::gold), this);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A copy: the action may hand this card a new one while it runs.
    const auto action = action_;
    if (action) action();
  });
  rebuild();
}

void ZYLDeviceCard::setDevice(ZYLDevicePresentation device, bool selected) {
  device_ = std::move(device);
  selected_ = selected;
  rebuild();
}

// Order matters here: look_ comes first because the images, the button state and the spinner's
// place are all read from it, and icon_ must be loaded before geometryAt() can fit a resource
// icon.
void ZYLDeviceCard::rebuild() {
  look_ = deviceCardLook(device_, selected_);
  // Fetched anew on every rebuild, as the images may appear later.
  if (look_.icon.kind == ZYLCardImage::Kind::resource) {
    icon_ = ZYLBundledAsset::image(look_.icon.name, kMeasures.tileSide - 2 * kMeasures.imageInset);
  } else {
    icon_ = ZYLSymbolImage(look_.icon.name, look_.icon.size, qtColor(look_.icon.color), devicePixelRatioF());
  }
  // Kept in the same order and number as look_.badges, since paintEvent() pairs images and
  // rectangles by index.
  badgeImages_.clear();
  for (const auto& badge : look_.badges) {
    badgeImages_.push_back(badge.kind == ZYLCardImage::Kind::resource
                               ? ZYLBundledAsset::image(badge.name, badge.size)
                               : ZYLSymbolImage(badge.name, badgeWidth(badge), qtColor(badge.color), devicePixelRatioF()));
  }
  setText(QString::fromStdString(look_.name));
  setAccessibleName(QString::fromStdString(look_.accessibleName));
  // A disabled button emits no clicked signal, so this alone keeps the action from running for a
  // card that is not tappable.
  setEnabled(look_.tappable);
  spinner_->setVisible(look_.mark == ZYLDeviceCardMark::spinner);
  placeSpinner();
  update();
}

// The side of the square a badge takes up. It is used both to render symbol badges and to lay out
// the row, so the space reserved matches the image drawn.
qreal ZYLDeviceCard::badgeWidth(const ZYLCardImage& badge) const {
  if (badge.kind == ZYLCardImage::Kind::resource) return badge.size;
  // The gamepad takes the body text's size in the current text size.
  return badge.size * textScale(clientEnvironment(this).textSize);
}

qreal ZYLDeviceCard::nameNaturalWidth() const {
  return QFontMetricsF(qtFont(deviceNameFont(clientEnvironment(this).textSize)))
      .horizontalAdvance(QString::fromStdString(look_.name));
}

// Lays the row out from both ends: the tile is fixed at the left, the mark and the spacer are
// taken off the right, and the text column gets what remains. The result depends on look_, icon_
// and the current text size as well as on `size`, so it is computed afresh and not cached.
ZYLDeviceCard::Geometry ZYLDeviceCard::geometryAt(QSize size) const {
  const auto textSize = clientEnvironment(this).textSize;
  Geometry g;
  g.surface = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(kRingMargin, kRingMargin, -kRingMargin, -kRingMargin);
  const QRectF content = g.surface.adjusted(kMeasures.padding, kMeasures.padding, -kMeasures.padding, -kMeasures.padding);
  const qreal middle = content.center().y();
  g.tile = QRectF(content.left(), middle - kMeasures.tileSide / 2, kMeasures.tileSide, kMeasures.tileSide);
  const QRectF inset =
      g.tile.adjusted(kMeasures.imageInset, kMeasures.imageInset, -kMeasures.imageInset, -kMeasures.imageInset);
  if (look_.icon.kind == ZYLCardImage::Kind::resource) {
    // Only the proportions of the bundled image count here, as fitted() rescales it to the inset
    // tile.
    g.icon = fitted(icon_.size(), inset);
  } else {
    g.icon = QRectF(g.tile.center() - QPointF(look_.icon.size / 2, look_.icon.size / 2),
                    QSizeF(look_.icon.size, look_.icon.size));
  }

  qreal right = content.right();
  if (look_.mark != ZYLDeviceCardMark::none) {
    const qreal side = look_.mark == ZYLDeviceCardMark::spinner ? ZYLSpinner::sideFor(ZYLSpinnerSize::regular)
                                                                : kMeasures.checkmarkSize;
    g.mark = QRectF(right - side, middle - side / 2, side, side);
    // Without a mark, `right` stays at the content's edge and the text column gains the mark's
    // width and its spacing.
    right = g.mark.left() - kMeasures.rowSpacing;
  }
  // The spacer keeps its minimum, with the row's spacing before it.
  right -= kMeasures.spacerMinimum + kMeasures.rowSpacing;
  const qreal left = g.tile.right() + kMeasures.rowSpacing;
  // A card too narrow for its fixed parts gets an empty column, never a negative width.
  const qreal column = std::max<qreal>(0, right - left);

  const QFontMetricsF nameMetrics(qtFont(deviceNameFont(textSize)));
  const QFontMetricsF stateMetrics(qtFont(deviceStateFont(textSize)));
  qreal badges = 0;
  for (const auto& badge : look_.badges) badges += kMeasures.badgeSpacing + badgeWidth(badge);
  // Badges take their room first and the name is cut to the rest. In a column of 200 with 30 for
  // badges, a name 250 wide gets 170, while one 100 wide keeps 100 and the badges follow it
  // directly. The inner maximum keeps the upper bound from falling below the lower one, which
  // std::clamp does not allow.
  const qreal nameWidth = std::clamp(nameNaturalWidth(), 0.0, std::max<qreal>(0, column - badges));
  qreal rowHeight = nameMetrics.height();
  for (const auto& badge : look_.badges) rowHeight = std::max(rowHeight, badgeWidth(badge));
  // Both lines are centred as one block. With a name 20 high, a badge of 24, a state line of 16
  // and the middle at 34.5, the row is 24 high and starts at 14.5, the name at 16.5 and the state
  // line at 38.5.
  const qreal top = middle - (rowHeight + stateMetrics.height()) / 2;
  g.name = QRectF(left, top + (rowHeight - nameMetrics.height()) / 2, nameWidth, nameMetrics.height());
  qreal x = g.name.right();
  for (const auto& badge : look_.badges) {
    x += kMeasures.badgeSpacing;
    const qreal side = badgeWidth(badge);
    g.badges.emplace_back(x, top + (rowHeight - side) / 2, side, side);
    x += side;
  }
  // The state line has no badges beside it, so it may use the whole column.
  g.state = QRectF(left, top + rowHeight, column, stateMetrics.height());
  return g;
}

QString ZYLDeviceCard::shownName() const {
  const QFontMetricsF metrics(qtFont(deviceNameFont(clientEnvironment(this).textSize)));
  // A name that fits has a rectangle of its natural width and is returned whole; the ellipsis
  // appears once the column has cut that width.
  return metrics.elidedText(QString::fromStdString(look_.name), Qt::ElideRight, geometryAt(size()).name.width());
}

QString ZYLDeviceCard::shownState() const {
  const QFontMetricsF metrics(qtFont(deviceStateFont(clientEnvironment(this).textSize)));
  return metrics.elidedText(QString::fromStdString(look_.stateText), Qt::ElideRight, geometryAt(size()).state.width());
}

// Called after a rebuild and after a resize, the two moments when the mark's rectangle can move.
// Other marks are painted, so there is nothing to place for them.
void ZYLDeviceCard::placeSpinner() {
  if (look_.mark != ZYLDeviceCardMark::spinner) return;
  spinner_->move(geometryAt(size()).mark.topLeft().toPoint());
}

void ZYLDeviceCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  placeSpinner();
}

bool ZYLDeviceCard::event(QEvent* event) {
  // A full rebuild and not just a repaint, because symbol badges are rendered at a size that
  // follows the text size.
  if (event->type() == clientEnvironmentChangedEvent()) rebuild();
  return QAbstractButton::event(event);
}

// Wide enough to ask for the whole name on one line. The height is the fixed one set in the
// constructor.
QSize ZYLDeviceCard::sizeHint() const {
  const qreal width = 2 * (kRingMargin + kMeasures.padding) + kMeasures.tileSide + kMeasures.rowSpacing +
                      nameNaturalWidth() + kMeasures.rowSpacing + kMeasures.spacerMinimum + 40;
  return {static_cast<int>(std::ceil(width)), height()};
}

// Leaves no room for text: the name and state line may be elided away, but the tile stays whole.
QSize ZYLDeviceCard::minimumSizeHint() const {
  const qreal width = 2 * (kRingMargin + kMeasures.padding) + kMeasures.tileSide;
  return {static_cast<int>(width), height()};
}

void ZYLDeviceCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Applies to all that this painter draws, ring included. The spinner paints itself and is not
  // affected.
  painter.setOpacity(look_.opacity);
  const auto textSize = clientEnvironment(this).textSize;
  const Geometry g = geometryAt(size());

  zylCard(painter, g.surface, kMeasures.cornerRadius);
  painter.fillPath(continuousRoundedRect(g.tile, kMeasures.tileRadius), qtColor(look_.tileFill));
  painter.drawImage(g.icon, icon_);

  painter.setPen(Qt::white);
  painter.setFont(qtFont(deviceNameFont(textSize)));
  painter.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName());
  for (std::size_t index = 0; index < g.badges.size(); ++index) {
    // The size in points, not pixels: a symbol rendered for a pixel ratio of 2 has twice the
    // pixels per side but must fill the same rectangle.
    painter.drawImage(fitted(badgeImages_[index].deviceIndependentSize(), g.badges[index]), badgeImages_[index]);
  }
  painter.setPen(qtColor(look_.stateColor));
  painter.setFont(qtFont(deviceStateFont(textSize)));
  painter.drawText(g.state, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownState());

  if (look_.mark == ZYLDeviceCardMark::checkmark) {
    painter.drawImage(g.mark.topLeft(),
                      ZYLSymbolImage("checkmark", kMeasures.checkmarkSize, qtColor(look_.markColor), devicePixelRatioF()));
  }
  if (look_.ring) {
    QPen ring(qtColor(ZYLDesign::gold), kMeasures.ringWidth);
    painter.setPen(ring);
    // drawPath() also fills with the current brush, which would cover the card just painted.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(g.surface, kMeasures.cornerRadius));
  }
}

}  // namespace zyl::ui
