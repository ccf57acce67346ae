/*
 * Shows one block of text in a padded label. The constructor builds the label once and then goes
 * through setText, the same path as later updates, so both give the same size, tone and padding.
 */
#include "stream-ui/settings/section_text.hpp"

#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {

namespace {

// Inherit yields no colour, which leaves the label to the page's palette.
std::optional<ZYLColor> colourOf(settings::TextTone tone) {
  switch (tone) {
    case settings::TextTone::mist: return ZYLDesign::mist;
    case settings::TextTone::gold: return ZYLDesign::gold;
    case settings::TextTone::inherit: break;
  }
  return std::nullopt;
}

}  // namespace

ZYLSettingsText::ZYLSettingsText(settings::SectionText text, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  label_ = new ZYLTokenLabel(text.size, text.weight, colourOf(text.tone), this);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  layout->addWidget(label_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // Replaces the margins set above with the text's own vertical padding and fills in the words,
  // which the label still lacks.
  setText(text);
}

void ZYLSettingsText::setText(const settings::SectionText& text) {
  layout()->setContentsMargins(16, text.verticalPadding, 16, text.verticalPadding);
  label_->setToken(text.size, text.weight, colourOf(text.tone));
  label_->setShownText(text.text);
  label_->setAccessibleName(QString::fromStdString(text.text));
}

}  // namespace zyl::ui
