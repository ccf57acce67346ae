#include "stream-ui/sheets/sheet_button.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/sheets/rules/pairing_code.hpp"

namespace zyl::ui {
namespace {

constexpr int kMinimumHeight = static_cast<int>(ZYLSheetMeasures::buttonMinimumHeight);
constexpr int kPadding = 12;

}  // namespace

ZYLSheetButton::ZYLSheetButton(std::string title, bool primary, QWidget* parent)
    : QAbstractButton(parent), primary_(primary) {
  setText(QString::fromStdString(title));
  setAccessibleName(text());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(kMinimumHeight);
  spinner_ = new ZYLSpinner(ZYLSpinnerSize::regular, qtColor(sheetButtonLook(primary_, false).text), this);
  spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  spinner_->hide();
}

void ZYLSheetButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  spinner_->setVisible(busy_);
  update();
}

QFont ZYLSheetButton::titleFont() const { return qtFont(sheetButtonFont(clientEnvironment(this).textSize)); }

QSize ZYLSheetButton::sizeHint() const {
  const QFontMetrics metrics(titleFont());
  return {metrics.horizontalAdvance(text()) + 2 * kPadding, std::max(kMinimumHeight, metrics.height() + kPadding)};
}

QSize ZYLSheetButton::minimumSizeHint() const { return {2 * kPadding, kMinimumHeight}; }

void ZYLSheetButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  spinner_->move(rect().center() - spinner_->rect().center());
}

bool ZYLSheetButton::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) {
    updateGeometry();
    update();
  }
  return QAbstractButton::event(event);
}

void ZYLSheetButton::paintEvent(QPaintEvent*) {
  const auto look = sheetButtonLook(primary_, isDown());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(look.opacity);
  painter.fillPath(continuousRoundedRect(QRectF(rect()), ZYLSheetMeasures::buttonRadius), qtColor(look.fill));
  if (hasFocus()) {
    painter.setPen(QPen(qtColor(look.text), 1.5));
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ZYLSheetMeasures::buttonRadius - 1));
  }
  if (busy_) return;
  painter.setFont(titleFont());
  painter.setPen(qtColor(look.text));
  painter.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 2 * kPadding));
}

}  // namespace zyl::ui
