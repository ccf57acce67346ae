#pragma once
// The help list and article pages, and the article's card: the heading
// (the topic's symbol at 34 in gold beside its title in 17 semibold, 14
// apart), then each paragraph in 14 mist, wrapped and never cut, 16 apart at
// the leading edge, padded 24 on a card of radius 16. An article keeps the
// texts of the topic it was made with. Main thread only.
#include <vector>

#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/settings/rules/help_topics.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

class QLabel;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLHelpArticleCard : public ZYLCardFrame {
 public:
  explicit ZYLHelpArticleCard(const ZYLHelpTopic& topic, QWidget* parent = nullptr);

  QLabel* symbol() const { return symbol_; }
  ZYLTokenLabel* heading() const { return heading_; }
  const std::vector<ZYLTokenLabel*>& paragraphs() const { return paragraphs_; }

 private:
  QLabel* symbol_;
  ZYLTokenLabel* heading_;
  std::vector<ZYLTokenLabel*> paragraphs_;
};

ZYLSettingsPageView* makeHelpPage();
ZYLSettingsPageView* makeHelpArticlePage(const ZYLHelpTopic& topic);

}  // namespace zyl::ui
