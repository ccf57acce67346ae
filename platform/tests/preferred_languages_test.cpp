/*
 * Checks how locale names become language tags and which environment variable supplies them:
 * LANGUAGE, a colon-separated list, then LC_ALL, LC_MESSAGES and LANG.
 */
#include "platform/preferred_languages.hpp"

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.hpp"

namespace zyl::platform {
namespace {

using Tags = std::vector<std::string>;
using Value = std::optional<std::string>;

TEST(PreferredLanguages, PosixNamesBecomeTags) {
  // The encoding after the dot and the modifier after @ are dropped, and _ becomes -. C and POSIX
  // name no language.
  const std::pair<const char*, Value> cases[] = {
      {"id_ID.UTF-8", "id-ID"},      {"en_US", "en-US"}, {"sr_RS@latin", "sr-RS"},
      {"de_DE.UTF-8@euro", "de-DE"}, {"in", "in"},       {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},     {"POSIX", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [name, tag] : cases) EXPECT_EQ(languageTag(name), tag) << name;
}

TEST(PreferredLanguages, FirstVariableNamingALanguageWins) {
  struct Case {
    Value language, all, messages, lang;
    Tags expected;
  };
  // In the third case an empty LANGUAGE and a C in LC_ALL are both passed over, so LC_MESSAGES
  // decides. Empty list items are skipped too: "::en" gives just "en".
  const Case cases[] = {
      {"id_ID:en_US", "en_US.UTF-8", std::nullopt, std::nullopt, {"id-ID", "en-US"}},
      {std::nullopt, std::nullopt, std::nullopt, "id_ID.UTF-8", {"id-ID"}},
      {"", "C", "en_GB.UTF-8", "id_ID.UTF-8", {"en-GB"}},
      {"C:POSIX", std::nullopt, std::nullopt, "id_ID.UTF-8", {"id-ID"}},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
      {"::en", std::nullopt, std::nullopt, std::nullopt, {"en"}},
  };
  for (const auto& c : cases) {
    const test::ScopedEnvironment language("LANGUAGE", c.language);
    const test::ScopedEnvironment all("LC_ALL", c.all);
    const test::ScopedEnvironment messages("LC_MESSAGES", c.messages);
    const test::ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(preferredLanguages(), c.expected) << c.language.value_or("-") << " " << c.lang.value_or("-");
  }
}

}  // namespace
}  // namespace zyl::platform
