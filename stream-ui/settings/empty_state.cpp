#include "stream-ui/settings/empty_state.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

constexpr int kPadding = 20;
constexpr int kContentMinimum = 180;
constexpr qreal kSymbolSize = 32;
constexpr qreal kRadius = 16;

}  // namespace

ZYLEmptyState::ZYLEmptyState(settings::EmptyState state, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  layout->setSpacing(10);
  symbol_ = new QLabel(this);
  symbol_->setAlignment(Qt::AlignCenter);
  title_ = new ZYLTokenLabel(17, ZYLFontWeight::semibold, std::nullopt, this);
  message_ = new ZYLTokenLabel(13, ZYLFontWeight::regular, ZYLDesign::mist, this);
  for (QLabel* label : {symbol_, static_cast<QLabel*>(title_), static_cast<QLabel*>(message_)}) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(label);
  }
  // The content keeps its own height and sits in the middle of the frame,
  // as wide as the card.
  layout->setAlignment(Qt::AlignVCenter);
  setMinimumHeight(kContentMinimum + 2 * kPadding);
  setState(std::move(state));
}

void ZYLEmptyState::setState(settings::EmptyState state) {
  state_ = std::move(state);
  symbol_->setPixmap(
      QPixmap::fromImage(ZYLSymbolImage(state_.symbol, kSymbolSize, qtColor(ZYLDesign::gold), devicePixelRatioF())));
  title_->setShownText(state_.title);
  message_->setShownText(state_.message);
  updateGeometry();
}

int ZYLEmptyState::heightForWidth(int width) const {
  return std::max(kContentMinimum + 2 * kPadding, layout()->totalHeightForWidth(width));
}

void ZYLEmptyState::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  zylCard(painter, QRectF(rect()), kRadius);
}

}  // namespace zyl::ui
