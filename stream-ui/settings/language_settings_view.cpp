#include "stream-ui/settings/language_settings_view.hpp"

#include <QPointer>

#include "stream-ui/settings/rules/language_screen.hpp"

namespace zyl::ui {

ZYLSettingsPageView* makeLanguageSettingsPage(std::function<void()> chosen) {
  auto screen = std::make_shared<ZYLLanguageSettings>();
  auto* page = new ZYLSettingsPageView([screen] { return screen->page(); });
  QPointer<ZYLSettingsPageView> guarded(page);
  screen->changed = [guarded, chosen = std::move(chosen)] {
    if (guarded) guarded->rebuild();
    if (chosen) chosen();
  };
  return page;
}

}  // namespace zyl::ui
