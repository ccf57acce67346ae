#include "stream-ui/settings/section_text.hpp"

#include <QVBoxLayout>

#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {

ZYLSettingsText::ZYLSettingsText(settings::SectionText text, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  label_ = new ZYLTokenLabel(text.size, text.weight, std::nullopt, this);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  layout->addWidget(label_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  setText(text);
}

void ZYLSettingsText::setText(const settings::SectionText& text) {
  label_->setToken(text.size, text.weight, std::nullopt);
  label_->setShownText(text.text);
  label_->setAccessibleName(QString::fromStdString(text.text));
}

}  // namespace zyl::ui
