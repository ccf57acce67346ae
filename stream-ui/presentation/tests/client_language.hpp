#pragma once
// The client's defaults in a private temporary folder and no language named
// by the environment, so a test decides both the stored preference and the
// preferred languages. Single-threaded set-up: the environment is
// process-wide.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/client_defaults.hpp"
#include "stream-ui/presentation/language_preference.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::ui::test {

class ClientLanguage {
 public:
  ClientLanguage() = default;

  // Stores `value` under "app-language", or removes it.
  void store(const std::optional<platform::Json>& value) {
    defaults_.restore(ZYLLanguagePreference::storageKey, value);
  }
  // The preferred languages as tags, most preferred first (none: empty).
  void prefer(const std::vector<std::string>& tags) {
    std::string list;
    for (const auto& tag : tags) list += (list.empty() ? "" : ":") + tag;
    if (tags.empty()) ::unsetenv("LANGUAGE");
    else ::setenv("LANGUAGE", list.c_str(), 1);
  }
  platform::UserDefaults& defaults() { return defaults_; }

 private:
  zyl::test::TempFolder folder_;
  zyl::test::ScopedEnvironment config_{"XDG_CONFIG_HOME", folder_.path().string()};
  zyl::test::ScopedEnvironment language_{"LANGUAGE", std::nullopt};
  zyl::test::ScopedEnvironment all_{"LC_ALL", std::nullopt};
  zyl::test::ScopedEnvironment messages_{"LC_MESSAGES", std::nullopt};
  zyl::test::ScopedEnvironment lang_{"LANG", std::nullopt};
  // Held for the test, so every read shares this copy of the file.
  platform::UserDefaults defaults_ = clientDefaults();
};

}  // namespace zyl::ui::test
