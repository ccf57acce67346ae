#include "stream-ui/settings/help_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/settings/rules/help_screens.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

ZYLHelpArticleCard::ZYLHelpArticleCard(const ZYLHelpTopic& topic, QWidget* parent) : ZYLCardFrame(16, parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  auto* heading = new QHBoxLayout;
  heading->setContentsMargins(0, 0, 0, 0);
  heading->setSpacing(14);
  symbol_ = new QLabel(this);
  symbol_->setPixmap(QPixmap::fromImage(ZYLSymbolImage(topic.symbol, 34, qtColor(ZYLDesign::gold), devicePixelRatioF())));
  heading->addWidget(symbol_, 0, Qt::AlignVCenter);
  heading_ = new ZYLTokenLabel(17, ZYLFontWeight::semibold, std::nullopt, this);
  heading_->setShownText(topic.title);
  heading->addWidget(heading_, 1, Qt::AlignVCenter);
  layout->addLayout(heading);

  for (const auto& paragraph : topic.paragraphs) {
    auto* label = new ZYLTokenLabel(14, ZYLFontWeight::regular, ZYLDesign::mist, this);
    label->setShownText(paragraph);
    layout->addWidget(label);
    paragraphs_.push_back(label);
  }
}

ZYLSettingsPageView* makeHelpArticlePage(const ZYLHelpTopic& topic) {
  return new ZYLSettingsPageView([article = ZYLHelpArticle{topic}] {
    return article.page([](const ZYLHelpTopic& shown) {
      return widgetFactory([shown] { return new ZYLHelpArticleCard(shown); });
    });
  });
}

ZYLSettingsPageView* makeHelpPage() {
  return new ZYLSettingsPageView([] {
    return ZYLHelpView::page([](const ZYLHelpTopic& topic) {
      return widgetFactory([topic] { return makeHelpArticlePage(topic); });
    });
  });
}

}  // namespace zyl::ui
