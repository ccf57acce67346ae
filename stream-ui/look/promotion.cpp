/*
 * Shows one message at a time as running text on a tinted panel. The rotation supplies the index,
 * message() turns it into a string and follow() hands that to the text widget. marqueeComplete_
 * links the two: the running text writes it, and the rotation holds its address. The rotation is
 * told when the banner is shown and hidden.
 */
#include "stream-ui/look/promotion.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/running_text.hpp"

namespace zyl::ui {
namespace {

constexpr int kLineHeight = 18;
constexpr int kInset = 9;
constexpr qreal kRadius = 10;
constexpr double kFillOpacity = 0.08;

QFont bannerFont(const QWidget* widget) {
  return qtFont(ZYLDesign::font(11, ZYLFontWeight::regular, clientEnvironment(widget).textSize));
}

}  // namespace

ZYLPromotion::ZYLPromotion(std::vector<std::string> messages, QWidget* parent)
    : QWidget(parent), messages_(std::move(messages)),
      rotation_(ZYLFeatureRotationSource{[this] { return messages_.size(); },
                                         [this] { return clientEnvironment(this).reduceMotion; },
                                         {&marqueeComplete_}, nullptr},
                [this] { follow(); }) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kInset, kInset, kInset, kInset);
  text_ = new ZYLRunningText(message(), bannerFont(this), qtColor(ZYLDesign::mist),
                             !clientEnvironment(this).reduceMotion, marqueeComplete_, this);
  text_->setFixedHeight(kLineHeight);
  layout->addWidget(text_);
}

// The running text writes marqueeComplete_: it goes before the flag does.
ZYLPromotion::~ZYLPromotion() { delete text_; }

std::string ZYLPromotion::message() const {
  if (messages_.empty()) return {};
  // The index is wrapped because the list may have shrunk under it: index 5 with 3 messages shows
  // the third, at position 2.
  return messages_[rotation_.index() % std::max<std::size_t>(messages_.size(), 1)];
}

// The rotation's index is left alone, so the new list is entered at the current position and not
// at its start.
void ZYLPromotion::setMessages(std::vector<std::string> messages) {
  messages_ = std::move(messages);
  follow();
}

void ZYLPromotion::follow() { text_->setText(message()); }

// No width is asked for, as the text scrolls and the policy expands; the height is 18 + 2 × 9 =
// 36.
QSize ZYLPromotion::sizeHint() const { return {0, kLineHeight + 2 * kInset}; }
QSize ZYLPromotion::minimumSizeHint() const { return sizeHint(); }

void ZYLPromotion::followEnvironment() {
  // Scrolling follows reduce motion at once; the rotation at its next cycle.
  text_->setFont(bannerFont(this));
  text_->setActive(!clientEnvironment(this).reduceMotion);
}

void ZYLPromotion::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The tree it joined may hold another environment than the one it was built in.
  followEnvironment();
  // Started after the environment is applied, so the text's font and scrolling are already right.
  rotation_.shown();
}

void ZYLPromotion::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  rotation_.hidden();
}

bool ZYLPromotion::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) followEnvironment();
  return QWidget::event(event);
}

void ZYLPromotion::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = qtColor(ZYLDesign::gold);
  // Scales the colour's own alpha instead of replacing it: an opaque gold ends at 0.08.
  fill.setAlphaF(static_cast<float>(fill.alphaF() * kFillOpacity));
  painter.fillPath(continuousRoundedRect(QRectF(rect()), kRadius), fill);
}

}  // namespace zyl::ui
