/*
 * Builds the button from a row of two labels on a painted card and runs the stored action on a
 * click. The labels draw the icon and title, while paintEvent() draws just the card and the focus
 * ring behind them. Texts and icon are filled in once, at the end of construction.
 */
#include "stream-ui/screens/trusted_devices_button.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

constexpr qreal kRadius = 12;
constexpr qreal kSymbolSize = 16;

}  // namespace

ZYLTrustedDevicesButton::ZYLTrustedDevicesButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action)) {
  setObjectName("zyl.trusted-devices");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(8);
  icon_ = new QLabel(this);
  // Lets the mouse through to the button, so a click on the icon counts as a click on the button;
  // the title gets the same treatment.
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(icon_, 0, Qt::AlignVCenter);
  title_ = new ZYLTokenLabel(14, ZYLFontWeight::semibold, ZYLDesign::white, this);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  title_->setWordWrap(false);
  layout->addWidget(title_, 0, Qt::AlignVCenter);
  // Takes up the spare width, which keeps the icon and title at the leading edge.
  layout->addStretch(1);
  setMinimumHeight(kMinimumHeight);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A copy: the action may replace the screen that holds this button.
    if (const auto action = action_) action();
  });
  applyTexts();
}

// Called from the constructor alone, so the language and the pixel ratio are those in force at
// that moment. The widget must exist before this runs, because it writes to both labels.
void ZYLTrustedDevicesButton::applyTexts() {
  const auto title = ZYLCopy::text("Trusted devices", "Perangkat tepercaya");
  title_->setShownText(title);
  setText(QString::fromStdString(title));
  setAccessibleName(QString::fromStdString(title));
  icon_->setPixmap(QPixmap::fromImage(
      ZYLSymbolImage("checkmark.shield", kSymbolSize, qtColor(ZYLDesign::white), devicePixelRatioF())));
}

QSize ZYLTrustedDevicesButton::sizeHint() const {
  const QSize hint = layout()->sizeHint();
  // Keeps short content at the minimum: a row 20 high plus 8 above and below comes to 36, so 44 is
  // returned. Taller text makes the button grow.
  return {hint.width(), std::max(kMinimumHeight, hint.height())};
}

QSize ZYLTrustedDevicesButton::minimumSizeHint() const { return {layout()->minimumSize().width(), kMinimumHeight}; }

void ZYLTrustedDevicesButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  zylCard(painter, QRectF(rect()), kRadius);
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(qtColor(ZYLDesign::gold), 1.5));
    // Inset by 1 so that the ring stays inside the widget: the 1.5 pen reaches 0.75 outwards from
    // its path, leaving 0.25 to the edge. The radius shrinks by the same 1, to 11, to follow the
    // card's corner.
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1));
  }
}

}  // namespace zyl::ui
