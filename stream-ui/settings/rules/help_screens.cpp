#include "stream-ui/settings/rules/help_screens.hpp"

#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/language_preference.hpp"

namespace zyl::ui {

using namespace settings;

const std::vector<ZYLHelpTopic>& ZYLHelpView::topics() {
  return ZYLLanguagePreference::usesIndonesian() ? ZYLHelpTopic::indonesian() : ZYLHelpTopic::english();
}

ZYLSettingsPageModel ZYLHelpView::page(const ZYLHelpTopicFactory& article) {
  Section section{"topics", std::nullopt, {}};
  const auto& list = topics();
  for (std::size_t index = 0; index < list.size(); ++index) {
    const auto& topic = list[index];
    const std::string position = std::to_string(index);
    if (index > 0) section.items.push_back(Divider{"divider/" + position});
    section.items.push_back(NavigationRow{"topic/" + position, topic.title, topic.summary, topic.symbol,
                                          article ? article(topic) : ZYLViewFactory{}});
  }
  return {ZYLCopy::help(), {std::move(section)}};
}

ZYLSettingsPageModel ZYLHelpArticle::page(const ZYLHelpTopicFactory& card) const {
  return {topic.title, {Custom{"article", card ? card(topic) : ZYLViewFactory{}}}};
}

}  // namespace zyl::ui
