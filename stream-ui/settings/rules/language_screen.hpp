#pragma once
// The language screen: three rows (follow the system, English, Indonesian),
// a check mark on the stored choice, and a tap that stores the choice under
// "app-language" in the client's defaults at once. Since every client text
// reads that key on each lookup, the next page built, this one included,
// speaks the new language. Hold it in a shared_ptr: the page's actions hold
// it weakly. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

class ZYLLanguageSettings : public std::enable_shared_from_this<ZYLLanguageSettings> {
 public:
  // The stored text, "system" when there is none. A text other than the
  // three raw values is returned as it is, so no row shows the check mark.
  static std::string selection();
  // Stores `raw` (a raw value of ZYLLanguagePreference), then tells changed.
  void select(std::string_view raw);

  ZYLSettingsPageModel page();

  std::function<void()> changed{};
};

}  // namespace zyl::ui
