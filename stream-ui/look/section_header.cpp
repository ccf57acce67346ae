/*
 * Lays out a heading and a refresh button, side by side or stacked by the available width, and
 * paints the button. The header uses no layout object: place() sets both geometries, while
 * sizeHint() and heightForWidth() predict the result from the same helpers, so these must change
 * together. The button derives its text, symbol, spinner and enabled state from one look in
 * rebuild(). Both widgets recompute on the client environment event, because their fonts depend on
 * its text size.
 */
#include "stream-ui/look/section_header.hpp"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/look/symbol_image.hpp"

namespace zyl::ui {
namespace {

constexpr ZYLSectionHeaderMeasures kMeasures{};

}  // namespace

ZYLRefreshButton::ZYLRefreshButton(bool searching, QWidget* parent) : QAbstractButton(parent), searching_(searching) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setObjectName("zyl.refresh");
  // Created before rebuild(), which dereferences it; as a child widget it is deleted with the
  // button.
  spinner_ = new ZYLSpinner(ZYLSpinnerSize::small, qtColor(ZYLDesign::ink), this);
  rebuild();
}

void ZYLRefreshButton::setSearching(bool searching) {
  searching_ = searching;
  rebuild();
}

// The order matters: sizeHint() reads look_ and the text, so both are set before the size is fixed
// and the spinner is placed.
void ZYLRefreshButton::rebuild() {
  look_ = refreshButtonLook(searching_);
  setText(QString::fromStdString(look_.text));
  setAccessibleName(text());
  setEnabled(look_.enabled);
  spinner_->setVisible(look_.spinner);
  setFixedSize(sizeHint());
  spinner_->move(iconRect().topLeft().toPoint());
  updateGeometry();
  update();
}

bool ZYLRefreshButton::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) rebuild();
  return QAbstractButton::event(event);
}

qreal ZYLRefreshButton::iconSide() const {
  // The spinner's side is fixed and does not grow with the text size, so switching to it can
  // change the button's width.
  if (look_.spinner) return ZYLSpinner::sideFor(ZYLSpinnerSize::small);
  // A symbol follows the label's font size.
  return qtFont(refreshButtonFont(clientEnvironment(this).textSize)).pixelSize();
}

QSize ZYLRefreshButton::sizeHint() const {
  const QFontMetricsF metrics(qtFont(refreshButtonFont(clientEnvironment(this).textSize)));
  const qreal width = 2 * kMeasures.horizontalPadding + iconSide() + kMeasures.labelSpacing +
                      metrics.horizontalAdvance(text());
  // The taller of icon and text line decides the height, with the minimum applied after the
  // padding is added.
  const qreal content = std::max<qreal>(iconSide(), metrics.height()) + 2 * kMeasures.verticalPadding;
  return {static_cast<int>(std::ceil(width)),
          static_cast<int>(std::ceil(std::max(content, kMeasures.minimumButtonHeight)))};
}

// Centred in sizeHint(), which rebuild() also makes the fixed size, so the result does not depend
// on a resize having arrived.
QRectF ZYLRefreshButton::iconRect() const {
  const QSize size = sizeHint();
  const qreal side = iconSide();
  return {kMeasures.horizontalPadding, (size.height() - side) / 2, side, side};
}

void ZYLRefreshButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  spinner_->move(iconRect().topLeft().toPoint());
}

void ZYLRefreshButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(continuousRoundedRect(QRectF(rect()), kMeasures.cornerRadius), qtColor(ZYLDesign::gold));
  const QColor ink = qtColor(ZYLDesign::ink);
  const QRectF icon = iconRect();
  // During a search this place stays bare gold, as the child spinner draws itself there.
  if (!look_.spinner) painter.drawImage(icon.topLeft(), ZYLSymbolImage(look_.symbol, icon.width(), ink, devicePixelRatioF()));
  const qreal left = icon.right() + kMeasures.labelSpacing;
  painter.setPen(ink);
  painter.setFont(qtFont(refreshButtonFont(clientEnvironment(this).textSize)));
  painter.drawText(QRectF(left, 0, width() - left - kMeasures.horizontalPadding, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

ZYLSectionHeader::ZYLSectionHeader(std::string title, bool searching, std::function<void()> refresh, QWidget* parent)
    : QWidget(parent), refresh_(std::move(refresh)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Wrapping and stacking make the height depend on the width, so parent layouts have to ask
  // heightForWidth().
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  heading_ = new QLabel(QString::fromStdString(title), this);
  // Keeps a title that contains markup characters from being read as rich text.
  heading_->setTextFormat(Qt::PlainText);
  heading_->setObjectName("zyl.section-heading");
  button_ = new ZYLRefreshButton(searching, this);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // An empty function is accepted; a click then does nothing.
    if (refresh_) refresh_();
  });
  // Comes last, since it leads to place(), which uses both children.
  applyFonts();
}

void ZYLSectionHeader::setTitle(std::string title) {
  heading_->setText(QString::fromStdString(title));
  updateGeometry();
  // updateGeometry() only notifies the parent layout. If the header's size stays the same no
  // resize event follows, so the children are placed here.
  place();
}

void ZYLSectionHeader::setSearching(bool searching) {
  // The button changes first: its new text alters its width, which can switch the header between
  // side by side and stacked.
  button_->setSearching(searching);
  updateGeometry();
  place();
}

void ZYLSectionHeader::applyFonts() {
  heading_->setFont(qtFont(sectionHeadingFont(clientEnvironment(this).textSize)));
  updateGeometry();
  place();
}

bool ZYLSectionHeader::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) applyFonts();
  return QWidget::event(event);
}

// The width on one line, even while the label wraps, so the choice of arrangement does not depend
// on the current one.
qreal ZYLSectionHeader::titleWidth() const {
  return QFontMetricsF(heading_->font()).horizontalAdvance(heading_->text());
}

bool ZYLSectionHeader::stackedAt(int width) const {
  return !headerFits(titleWidth(), button_->sizeHint().width(), width);
}

int ZYLSectionHeader::wrappedHeadingHeight(int width) const {
  const QFontMetricsF metrics(heading_->font());
  // The height of 1e6 stands for no limit, and the width is kept at 1 or more for a header that
  // has no size yet.
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 1e6),
                                             Qt::AlignLeft | Qt::TextWordWrap, heading_->text());
  // At least one line high, so an empty title still keeps its row.
  return static_cast<int>(std::ceil(std::max(bounds.height(), metrics.height())));
}

int ZYLSectionHeader::heightForWidth(int width) const {
  const int button = button_->sizeHint().height();
  if (!stackedAt(width)) {
    // The same row height as in place(); a difference would cut off a child or leave a gap.
    return std::max(button, static_cast<int>(std::ceil(QFontMetricsF(heading_->font()).height())));
  }
  return wrappedHeadingHeight(width) + static_cast<int>(kMeasures.stackedSpacing) + button;
}

QSize ZYLSectionHeader::sizeHint() const {
  // Title, gap and button on one row; the height then comes from heightForWidth() for that very
  // width.
  const int width = static_cast<int>(std::ceil(titleWidth() + kMeasures.sideBySideSpacing)) + button_->sizeHint().width();
  return {width, heightForWidth(width)};
}

QSize ZYLSectionHeader::minimumSizeHint() const {
  // The button cannot shrink, so its width is the floor, and the heading wraps within it.
  const int width = button_->sizeHint().width();
  return {width, heightForWidth(width)};
}

void ZYLSectionHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ZYLSectionHeader::place() {
  const QSize button = button_->sizeHint();
  if (!stacked()) {
    heading_->setWordWrap(false);
    const int line = static_cast<int>(std::ceil(QFontMetricsF(heading_->font()).height()));
    const int row = std::max(button.height(), line);
    // The lower of the two is centred in the row: with a button 44 high and a line of 15, the
    // heading starts at (44 - 15) / 2 = 14 and the button at 0.
    heading_->setGeometry(0, (row - line) / 2, static_cast<int>(std::ceil(titleWidth())), line);
    button_->setGeometry(width() - button.width(), (row - button.height()) / 2, button.width(), button.height());
    return;
  }
  heading_->setWordWrap(true);
  // Measured for the full width, as in heightForWidth(), so the button's lower edge meets the
  // height reported there.
  const int headingHeight = wrappedHeadingHeight(width());
  heading_->setGeometry(0, 0, width(), headingHeight);
  button_->setGeometry(width() - button.width(), headingHeight + static_cast<int>(kMeasures.stackedSpacing),
                       button.width(), button.height());
}

}  // namespace zyl::ui
