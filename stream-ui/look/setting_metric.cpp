/*
 * Builds a row from an icon label and two text labels in a column, once, in the constructor.
 * Whatever depends on the client environment is set in applyFonts(), which runs at the end of
 * construction and again at each environment change.
 */
#include "stream-ui/look/setting_metric.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"

namespace zyl::ui {
namespace {

constexpr int kIconColumn = 30;
// Leaves 3 on either side within the 30-wide column.
constexpr qreal kIconSize = 24;

}  // namespace

ZYLSettingMetric::ZYLSettingMetric(std::string symbol, std::string label, std::string value, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  icon_ = new QLabel(this);
  icon_->setFixedWidth(kIconColumn);
  icon_->setAlignment(Qt::AlignCenter);
  row->addWidget(icon_, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  caption_ = new QLabel(QString::fromStdString(label), this);
  value_ = new QLabel(QString::fromStdString(value), this);
  for (auto* text : {caption_, value_}) {
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    // The vertical size hint acts as a floor, so a layout short of space does not squeeze the
    // labels below it.
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    texts->addWidget(text);
  }
  // palette() is copied here, so the new colour takes effect only through setPalette().
  QPalette mist = value_->palette();
  mist.setColor(QPalette::WindowText, qtColor(ZYLDesign::mist));
  value_->setPalette(mist);
  // The stretch of 1 gives the texts the width left beside the icon, which keeps a stretch of 0.
  row->addLayout(texts, 1);
  row->addStretch(0);
  // Needs all three labels, so it comes after they are made.
  applyFonts();
}

void ZYLSettingMetric::applyFonts() {
  const auto textSize = clientEnvironment(this).textSize;
  // The symbol keeps its size: symbols follow the system font, not the text size.
  icon_->setPixmap(QPixmap::fromImage(ZYLSymbolImage(symbol_, kIconSize, qtColor(ZYLDesign::gold), devicePixelRatioF())));
  caption_->setFont(qtFont(ZYLDesign::font(20, ZYLFontWeight::bold, textSize)));
  value_->setFont(qtFont(ZYLDesign::font(16, ZYLFontWeight::bold, textSize)));
}

bool ZYLSettingMetric::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) applyFonts();
  return QWidget::event(event);
}

}  // namespace zyl::ui
