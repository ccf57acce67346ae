#pragma once
// The help list and the article page. The list takes its topics by the
// language rule each time it is built; an article keeps the topic it was
// made with. Main thread only.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "stream-ui/settings/rules/help_topics.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

// Makes a view of one topic: the article page pushed from the list, or the
// article's card (the toolkit draws its heading).
using ZYLHelpTopicFactory = std::function<ZYLViewFactory(const ZYLHelpTopic&)>;

struct ZYLHelpView {
  // The Indonesian list when the stored preference says so, or when it
  // follows the system and the first preferred language begins with "id"
  // (in any case); else the English list, also when none is preferred.
  static const std::vector<ZYLHelpTopic>& topics();

  static ZYLSettingsPageModel page(const ZYLHelpTopicFactory& article);
};

struct ZYLHelpArticle {
  ZYLHelpTopic topic;

  ZYLSettingsPageModel page(const ZYLHelpTopicFactory& card) const;
};

}  // namespace zyl::ui
