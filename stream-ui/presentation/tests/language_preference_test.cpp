/*
 * Checks how the client picks between English and Indonesian. A recognised stored choice wins;
 * otherwise the first preferred language tag decides. The rule is tested first as a pure function,
 * then through the stored defaults and the texts, display names and locale that depend on it.
 * ClientLanguage supplies the stored value and the preferred tags, and must be set up before the
 * text is asked for.
 */
#include "stream-ui/presentation/language_preference.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/user_defaults.hpp"
#include "stream-ui/presentation/client_defaults.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::ui {
namespace {

using platform::Json;
using Tags = std::vector<std::string>;

// With the system setting, the first tag alone counts: "en-US" followed by "id-ID" gives English.
// The comparison ignores case, so "iD-id" matches. The tag "in" does not count as Indonesian, and
// tags that are empty or one letter long must be handled without reading past their end.
TEST(LanguageRule, StoredChoiceDecidesElseOnlyTheFirstTag) {
  struct Case {
    ZYLLanguagePreference stored;
    Tags tags;
    bool indonesian;
  };
  const Case cases[] = {
      {ZYLLanguagePreference::system, {"id-ID", "en-US"}, true},
      {ZYLLanguagePreference::system, {"en-US", "id-ID"}, false},
      {ZYLLanguagePreference::system, {}, false},
      {ZYLLanguagePreference::system, {"in-ID"}, false},
      {ZYLLanguagePreference::system, {"in"}, false},
      {ZYLLanguagePreference::system, {"ID"}, true},
      {ZYLLanguagePreference::system, {"iD-id"}, true},
      {ZYLLanguagePreference::system, {"id"}, true},
      {ZYLLanguagePreference::system, {"i"}, false},
      {ZYLLanguagePreference::system, {""}, false},
      {ZYLLanguagePreference::english, {"id-ID"}, false},
      {ZYLLanguagePreference::indonesian, {"en-US"}, true},
      {ZYLLanguagePreference::indonesian, {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZYLLanguagePreference::usesIndonesian(c.stored, c.tags), c.indonesian)
        << c.stored.rawValue() << " " << (c.tags.empty() ? "-" : c.tags.front());
  }
}

// The key and the raw texts are what is found in saved settings, so changing one would orphan
// choices already stored. Matching is exact, and a language tag such as "id" is not a raw value.
TEST(LanguagePreference, RawValuesAreExact) {
  EXPECT_EQ(ZYLLanguagePreference::storageKey, "app-language");
  for (const auto preference : ZYLLanguagePreference::allCases()) {
    EXPECT_EQ(ZYLLanguagePreference::fromRaw(preference.rawValue()), preference);
  }
  for (const char* raw : {"English", "id", "Indonesian", "System", "en", ""}) {
    EXPECT_EQ(ZYLLanguagePreference::fromRaw(raw), std::nullopt) << raw;
  }
}

// An unusable stored value acts as the system setting, whether the text is unknown or the type is
// wrong. The number 5 with "id-ID" preferred gives Indonesian, and an array holding "indonesian"
// with "en-US" preferred gives English.
TEST(LanguagePreference, StoredValueAndPreferredLanguagesPickTheText) {
  struct Case {
    std::optional<Json> stored;
    Tags tags;
    ZYLLanguagePreference current;
    const char* save;
    const char* automatic;
  };
  const Case cases[] = {
      {std::nullopt, {"id-ID", "en-US"}, ZYLLanguagePreference::system, "Simpan", "Otomatis"},
      {std::nullopt, {"en-US", "id-ID"}, ZYLLanguagePreference::system, "Save", "Automatic"},
      {Json("english"), {"id-ID"}, ZYLLanguagePreference::english, "Save", "Automatic"},
      {Json("indonesian"), {"en-US"}, ZYLLanguagePreference::indonesian, "Simpan", "Otomatis"},
      {Json("system"), {"id-ID"}, ZYLLanguagePreference::system, "Simpan", "Otomatis"},
      {Json("English"), {"id-ID"}, ZYLLanguagePreference::system, "Simpan", "Otomatis"},
      {Json("id"), {"en-US"}, ZYLLanguagePreference::system, "Save", "Automatic"},
      {Json(5), {"id-ID"}, ZYLLanguagePreference::system, "Simpan", "Otomatis"},
      {Json::array({"indonesian"}), {"en-US"}, ZYLLanguagePreference::system, "Save", "Automatic"},
      {std::nullopt, {}, ZYLLanguagePreference::system, "Save", "Automatic"},
      {std::nullopt, {"in-ID"}, ZYLLanguagePreference::system, "Save", "Automatic"},
      {std::nullopt, {"ID"}, ZYLLanguagePreference::system, "Simpan", "Otomatis"},
  };
  for (const auto& c : cases) {
    // Created inside the loop so that each case sets up its own stored value and tags.
    test::ClientLanguage language;
    language.store(c.stored);
    language.prefer(c.tags);
    const std::string label = (c.stored ? c.stored->dump() : "absent") + " " + (c.tags.empty() ? "[]" : c.tags[0]);
    EXPECT_EQ(ZYLLanguagePreference::current(), c.current) << label;
    EXPECT_EQ(ZYLCopy::text("Save", "Simpan"), c.save) << label;
    // The name of the system setting is itself translated, so it has to agree with the language
    // that the rule has just picked.
    EXPECT_EQ(ZYLLanguagePreference(ZYLLanguagePreference::system).displayName(), c.automatic) << label;
    EXPECT_EQ(ZYLCopy::indonesian(), std::string(c.save) == "Simpan") << label;
    // Reading never repairs what is stored.
    EXPECT_EQ(clientDefaults().object(ZYLLanguagePreference::storageKey), c.stored) << label;
  }
}

// Each language is named in its own words, so users can find theirs even when the interface is in
// the other one.
TEST(LanguagePreference, FixedNamesIgnoreTheLanguage) {
  test::ClientLanguage language;
  for (const char* stored : {"english", "indonesian"}) {
    language.store(Json(stored));
    EXPECT_EQ(ZYLLanguagePreference(ZYLLanguagePreference::english).displayName(), "English") << stored;
    EXPECT_EQ(ZYLLanguagePreference(ZYLLanguagePreference::indonesian).displayName(), "Bahasa Indonesia") << stored;
  }
}

// No tags are supplied through prefer() here, so the answer has to come from the environment. The
// underscore and the encoding suffix in the value must not prevent the match.
TEST(LanguagePreference, RealReaderTakesLangFromTheEnvironment) {
  test::ClientLanguage language;
  const zyl::test::ScopedEnvironment lang("LANG", std::string("id_ID.UTF-8"));
  EXPECT_EQ(ZYLCopy::text("Save", "Simpan"), "Simpan");
}

// The language has to be read again for each text. A value remembered from the first call would
// fail at the second expectation.
TEST(LanguagePreference, StoredChangeAppliesToTheNextCall) {
  test::ClientLanguage language;
  language.prefer({"en-US"});
  language.store(Json("indonesian"));
  EXPECT_EQ(ZYLCopy::save(), "Simpan");
  language.store(Json("english"));
  EXPECT_EQ(ZYLCopy::save(), "Save");
  // A write through another value of the same domain, as the language screen makes.
  clientDefaults().set(ZYLLanguagePreference::storageKey, Json("indonesian"));
  EXPECT_EQ(ZYLCopy::save(), "Simpan");
}

// The choice lives in a domain of its own, with a file named after it. Indonesian is written to
// the standard domain under the same key, and the client must still report the system setting and
// English text.
TEST(LanguagePreference, ReadsTheClientsOwnDomain) {
  test::ClientLanguage language;
  language.prefer({"en-US"});
  EXPECT_EQ(kClientDefaultsDomain, "com.zyl.stream.mobile");
  EXPECT_EQ(clientDefaults().file(), platform::UserDefaults::defaultFolder() / "com.zyl.stream.mobile.json");
  // The desktop application's standard domain is another setting.
  platform::UserDefaults::standard().set(ZYLLanguagePreference::storageKey, Json("indonesian"));
  EXPECT_EQ(ZYLLanguagePreference::current(), ZYLLanguagePreference::system);
  EXPECT_EQ(ZYLCopy::save(), "Save");
}

// A named language gives a bare code and a false flag, whatever the system prefers. The system
// setting keeps the whole first tag, region included, and sets the flag to true.
TEST(LanguagePreference, LocaleFollowsTheChoice) {
  test::ClientLanguage language;
  language.prefer({"id-ID", "en-US"});
  EXPECT_EQ(ZYLLanguagePreference::locale(ZYLLanguagePreference::english), (ZYLLocale{"en", false}));
  EXPECT_EQ(ZYLLanguagePreference::locale(ZYLLanguagePreference::indonesian), (ZYLLocale{"id", false}));
  EXPECT_EQ(ZYLLanguagePreference::locale(ZYLLanguagePreference::system), (ZYLLocale{"id-ID", true}));
  // Worked out at each call, so it follows a changed system setting.
  language.prefer({"en-GB"});
  EXPECT_EQ(ZYLLanguagePreference::locale(ZYLLanguagePreference::system), (ZYLLocale{"en-GB", true}));
  // With no preferred tags the locale falls back to "en", in line with the language rule, which
  // picks English for an empty list. The flag stays true because the setting is still the system
  // one.
  language.prefer({});
  EXPECT_EQ(ZYLLanguagePreference::locale(ZYLLanguagePreference::system), (ZYLLocale{"en", true}));
}

}  // namespace
}  // namespace zyl::ui
