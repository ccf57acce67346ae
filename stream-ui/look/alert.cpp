/*
 * Builds a frameless dialog by hand: labels on top, then one push button per entry, and a painted
 * rounded card behind them. Clicks, and Escape when there is a cancel button, end in press(),
 * which closes the dialog and runs the entry's action. Buttons are tied to their entries by index,
 * so buttons_ must keep its order and size after construction.
 */
#include "stream-ui/look/alert.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {
namespace {

constexpr int kWidth = 300;
constexpr qreal kRadius = 14;

QLabel* text(const std::string& value, const ZYLFontSpec& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(value), parent);
  // Plain text keeps Qt from guessing at rich text: a title with tags in it shows them as typed.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setFont(qtFont(font));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QString buttonStyle(const QColor& color) {
  // The three-argument arg() fills all the places in one pass; name() gives the hex form, so the
  // destructive red (255, 69, 58) arrives as #ff453a.
  return QString("QPushButton { color: %1; background: transparent; border: none; border-top: 1px solid %2;"
                 " padding: 10px 8px; min-height: 24px; }"
                 "QPushButton:pressed { background: %3; }"
                 "QPushButton:focus { text-decoration: underline; }")
      .arg(color.name(), qtColor(ZYLDesign::border).name(), qtColor(ZYLDesign::panel).name());
}

}  // namespace

QColor ZYLAlert::destructiveColor() { return QColor(255, 69, 58); }

ZYLAlert::ZYLAlert(QWidget* parent, std::string title, std::string message, std::vector<ZYLAlertButton> buttons)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), buttons_(std::move(buttons)) {
  setWindowModality(Qt::WindowModal);
  // Leaves the corners outside the rounded card see-through; paintEvent() fills just the card.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(kWidth);
  setWindowTitle(QString::fromStdString(title));
  setAccessibleName(QString::fromStdString(title));
  setAccessibleDescription(QString::fromStdString(message));
  // Read once here, so a later change of text size does not reach an open alert.
  const auto textSize = clientEnvironment(parent).textSize;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 20, 0, 0);
  layout->setSpacing(0);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(16, 0, 16, 18);
  texts->setSpacing(6);
  texts->addWidget(text(title, ZYLDesign::font(17, ZYLFontWeight::semibold, textSize), Qt::white, this));
  if (!message.empty()) {
    texts->addWidget(text(message, ZYLDesign::font(13, ZYLFontWeight::regular, textSize), qtColor(ZYLDesign::mist), this));
  }
  layout->addLayout(texts);

  // Two buttons share a row, as on the platform; more stand one per line.
  QBoxLayout* row = buttons_.size() == 2 ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
  row->setSpacing(0);
  // The parameter was moved from in the initializer list, so the loop reads buttons_.
  for (std::size_t index = 0; index < buttons_.size(); ++index) {
    const auto& button = buttons_[index];
    // Titles are verbatim: an "&" is a character, not a mnemonic mark.
    auto* widget = new QPushButton(QString::fromStdString(button.title).replace('&', "&&"), this);
    widget->setAccessibleName(QString::fromStdString(button.title));
    // Push buttons in a dialog start out auto-default, and Return could then press one without the
    // default role.
    widget->setAutoDefault(false);
    widget->setDefault(button.role == ZYLAlertRole::defaultAction);
    const bool strong = button.role == ZYLAlertRole::defaultAction || button.role == ZYLAlertRole::cancel;
    widget->setFont(qtFont(ZYLDesign::font(16, strong ? ZYLFontWeight::semibold : ZYLFontWeight::regular, textSize)));
    const QColor color = button.role == ZYLAlertRole::destructive ? destructiveColor() : qtColor(ZYLDesign::gold);
    widget->setStyleSheet(buttonStyle(color));
    widget->setProperty("role", static_cast<int>(button.role));
    connect(widget, &QPushButton::clicked, this, [this, index] { press(index); });
    row->addWidget(widget);
    widgets_.push_back(widget);
  }
  layout->addLayout(row);
}

ZYLAlert* ZYLAlert::present(QWidget* parent, std::string title, std::string message,
                            std::vector<ZYLAlertButton> buttons) {
  auto* alert = new ZYLAlert(parent != nullptr ? parent->window() : nullptr, std::move(title), std::move(message),
                             std::move(buttons));
  alert->open();
  return alert;
}

void ZYLAlert::press(std::size_t index) {
  // Taken before closing: the dialog is deleted once it has closed.
  const auto action = buttons_[index].action;
  // Results start at 1, so 0 stays the plain rejection: the first button finishes with 1, the
  // third with 3.
  done(static_cast<int>(index) + 1);
  if (action) action();
}

void ZYLAlert::reject() {
  for (std::size_t index = 0; index < buttons_.size(); ++index) {
    // press() already closes the dialog, so returning here avoids a second close through
    // QDialog::reject(). The first cancel-role button wins.
    if (buttons_[index].role == ZYLAlertRole::cancel) return press(index);
  }
  QDialog::reject();
}

void ZYLAlert::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(continuousRoundedRect(QRectF(rect()), kRadius), qtColor(ZYLDesign::card));
}

}  // namespace zyl::ui
