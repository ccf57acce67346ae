#pragma once
// The language screen as a page: a tap stores the choice and the page draws
// itself again at once, in the new language; `chosen` (optional) is told
// after that, so the owner's other pages can follow. Main thread only.
#include <functional>

#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

ZYLSettingsPageView* makeLanguageSettingsPage(std::function<void()> chosen = {});

}  // namespace zyl::ui
