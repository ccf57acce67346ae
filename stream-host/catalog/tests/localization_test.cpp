/*
 * Exercises how the host picks its display language and turns catalog keys or texts into
 * Indonesian or English. Tests that touch the stored preference share a fixture that points the
 * configuration folder at a temporary directory and gives the locale variables no value, which
 * keeps the machine's own settings out of the results. A typical test calls
 * HostLocalization::select and then reads the effect back through Tr, format, ZYLHostRoleText or
 * the defaults. The selection outlives the call that makes it, so tests choose a language before
 * they check translated text.
 */
#include "stream-host/catalog/host_localization.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/notification_center.hpp"
#include "platform/process_arguments.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using Preference = HostLanguagePreference;
using Environment = test::ScopedEnvironment;

// Every test writes its defaults into a folder of its own.
class LocalizationTest : public testing::Test {
 protected:
  // Must stay ahead of config: members are built in declaration order, and config reads
  // folder.path() for its value.
  test::TempFolder folder;
  Environment config{"XDG_CONFIG_HOME", folder.path().string()};
  // These four carry no value, so a test meets a locale in the environment just when it sets one
  // itself.
  Environment language{"LANGUAGE", std::nullopt};
  Environment all{"LC_ALL", std::nullopt};
  Environment messages{"LC_MESSAGES", std::nullopt};
  Environment lang{"LANG", std::nullopt};
};

// The count comes from the list, which has no closing null pointer after its last entry.
void setArguments(std::initializer_list<const char*> arguments) {
  const std::vector<const char*> list(arguments);
  platform::setProcessArguments(static_cast<int>(list.size()), list.data());
}

// The first tag decides alone, so an Indonesian second choice after en-US does not count. The
// match covers the whole language part, in either case: ID-id passes, while ind fails although it
// begins with in, the older code for Indonesian. A region is not a language, so en-ID fails, and
// the underscore form id_ID is not accepted as a tag.
TEST(AutomaticLanguage, OnlyTheFirstPreferredLanguageCounts) {
  using Tags = std::vector<std::string>;
  const std::pair<Tags, bool> cases[] = {
      {{}, false},
      {{"in"}, true},
      {{"in-ID", "en-US"}, true},
      {{"ID-id"}, true},
      {{"id"}, true},
      {{"id_ID"}, false},
      {{"en-ID", "id-ID"}, false},
      {{"en-US", "id-ID"}, false},
      {{"ind"}, false},
  };
  for (const auto& [tags, indonesian] : cases) {
    // front() on an empty list is undefined, hence the separate label for that case.
    EXPECT_EQ(automaticUsesIndonesian(tags), indonesian) << (tags.empty() ? "(none)" : tags.front());
  }
}

TEST_F(LocalizationTest, AutomaticFollowsTheLocaleEnvironment) {
  {
    // The POSIX spelling works here although automaticUsesIndonesian refuses id_ID as a tag. The
    // block ends this LANG setting before LANGUAGE is tried.
    const Environment posix("LANG", std::string("id_ID.UTF-8"));
    HostLocalization::select(Preference::automatic);
    EXPECT_TRUE(HostLocalization::usesIndonesian());
    EXPECT_EQ(Tr("done"), "Selesai");
  }
  // LANGUAGE is a colon-separated list; its first entry, en_US, wins over the later id_ID.
  const Environment list("LANGUAGE", std::string("en_US:id_ID"));
  HostLocalization::select(Preference::automatic);
  EXPECT_FALSE(HostLocalization::usesIndonesian());
  EXPECT_EQ(Tr("done"), "Done");
}

// The environment override counts when the exact argument --ui-review is present; --ui-review=1
// does not turn it on. An override outside the known words, such as EN, falls through to the
// stored value, and a stored value that is not an exact word, such as ID, reads as automatic.
TEST_F(LocalizationTest, StoredPreferenceAndTheReviewOverride) {
  struct Case {
    bool review;
    std::optional<std::string> override;
    std::optional<std::string> stored;
    Preference expected;
  };
  const Case cases[] = {
      {true, "en", "id", Preference::english},
      {true, "auto", "en", Preference::automatic},
      {true, "EN", "id", Preference::indonesian},
      {true, std::nullopt, "en", Preference::english},
      {false, "en", "id", Preference::indonesian},
      {false, std::nullopt, "ID", Preference::automatic},
      {false, std::nullopt, "Indonesian", Preference::automatic},
      {false, std::nullopt, std::nullopt, Preference::automatic},
  };
  auto defaults = platform::UserDefaults::standard();
  for (const auto& c : cases) {
    if (c.review) setArguments({"zyl-stream", "--ui-review"});
    else setArguments({"zyl-stream", "--ui-review=1"});
    const Environment review("ZYL_HOST_LANGUAGE", c.override);
    // The defaults outlive one round of the loop, so a case without a stored value has to remove
    // what the previous one wrote.
    if (c.stored) defaults.set("language", *c.stored);
    else defaults.remove("language");
    EXPECT_EQ(storedHostLanguagePreference(), c.expected)
        << c.review << " " << c.override.value_or("-") << " " << c.stored.value_or("-");
  }
}

TEST_F(LocalizationTest, SelectWritesTheChoiceAndAnnouncesIt) {
  int posts = 0;
  // The observer counts through a reference to posts, and the total is read straight after the
  // last select, so both notifications must have been delivered by then.
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kHostLanguageDidChange), [&](const std::string&, const platform::UserInfo&) { ++posts; });
  HostLocalization::select(Preference::english);
  EXPECT_EQ(HostLocalization::preference(), Preference::english);
  EXPECT_EQ(ZYLHostRoleText::language(), "en");
  EXPECT_EQ(platform::UserDefaults::standard().string("language"), "en");
  HostLocalization::select(Preference::indonesian);
  EXPECT_TRUE(ZYLHostRoleText::usesIndonesian());
  EXPECT_EQ(platform::UserDefaults::standard().string("language"), "id");
  EXPECT_EQ(posts, 2);
}

// A refused word leaves both the language and the relabel count untouched. A failed save must do
// the same: the attempted switch to id ends with en in force, and relabels stays at 1 from the one
// successful call.
TEST_F(LocalizationTest, SetLanguageAcceptsOnlyTheThreeWordsAndUndoesAFailedSave) {
  HostLocalization::select(Preference::indonesian);
  int relabels = 0;
  const auto relabel = [&] { ++relabels; };
  EXPECT_FALSE(ZYLHostRoleText::setLanguage("Indonesian", relabel));
  EXPECT_FALSE(ZYLHostRoleText::setLanguage("EN", relabel));
  EXPECT_EQ(ZYLHostRoleText::language(), "id");

  EXPECT_TRUE(ZYLHostRoleText::setLanguage("en", relabel));
  EXPECT_EQ(ZYLHostRoleText::language(), "en");
  EXPECT_EQ(relabels, 1);

  // A directory where the defaults file belongs: saving fails, even as root.
  auto defaults = platform::UserDefaults::standard();
  // The regular file has to go first, since a directory cannot be created over it. The child entry
  // keeps the new directory non-empty, so a plain remove cannot clear the way for a save.
  std::filesystem::remove(defaults.file());
  std::filesystem::create_directories(defaults.file() / "occupied");
  EXPECT_FALSE(ZYLHostRoleText::setLanguage("id", relabel));
  EXPECT_EQ(ZYLHostRoleText::language(), "en");
  EXPECT_FALSE(ZYLHostRoleText::usesIndonesian());
  EXPECT_EQ(defaults.string("language"), "en");
  EXPECT_EQ(relabels, 1);
}

// localizedCopy takes a key or the text of either language. Where several rows share a text, the
// row whose key sorts first gives the translation. An argument that is both a key and a text
// follows the key, which is why unavailable yields the capitals while tidak tersedia leads back to
// the lower-case word.
TEST_F(LocalizationTest, LocalizedCopyByKeyOrByEitherText) {
  struct Case {
    const char* argument;
    Preference language;
    const char* expected;
  };
  const Case cases[] = {
      {"Stop", Preference::indonesian, "Hentikan"},  // android_85 sorts before mac_stop
      {"Otomatis", Preference::english, "Automatic"},  // automatic sorts before the "Auto" rows
      {"Language", Preference::indonesian, "Bahasa"},
      {"unavailable", Preference::indonesian, "TIDAK TERSEDIA"},  // the key comes first
      {"tidak tersedia", Preference::english, "unavailable"},
      {"Simpan", Preference::english, "Save"},
      {"done", Preference::indonesian, "Selesai"},
      {"Kendali input pada komputer ini", Preference::english, "Input control on this computer"},
      {"Not a catalog text", Preference::indonesian, "Not a catalog text"},
      // Found nowhere: unchanged in both languages.
      {"Host sibuk", Preference::indonesian, "Host sibuk"},
      {"Host sibuk", Preference::english, "Host sibuk"},
      {"Hentikan", Preference::english, "Stop"},
  };
  for (const auto& c : cases) {
    // The selection persists between rounds, so it is set anew before the lookup.
    HostLocalization::select(c.language);
    EXPECT_EQ(ZYLHostRoleText::localizedCopy(c.argument), c.expected) << c.argument;
  }
}

// The stored row holds a backslash and an n as two characters. Tr turns them into one line feed,
// localizedCopy hands them over unchanged, and Tr also leaves them alone in a key it cannot find.
// Neither call fills in %.1f.
TEST_F(LocalizationTest, BackslashNBecomesALineFeedOnlyThroughTr) {
  HostLocalization::select(Preference::english);
  EXPECT_EQ(Tr("mac_network_report_android"), "\nAndroid-reported link: %.1f Mbps");
  EXPECT_EQ(ZYLHostRoleText::localizedCopy("mac_network_report_android"), "\\nAndroid-reported link: %.1f Mbps");
  EXPECT_EQ(Tr("no_such_key\\n"), "no_such_key\\n");
}

TEST_F(LocalizationTest, FormatInBothLanguages) {
  // Nine arguments in the order of the report's conversions. LULUS is passed as text and so
  // appears untranslated in the English report too.
  const std::vector<FormatArgument> report = {std::string("LULUS"), std::int64_t{180}, 59.94, 57.5, 0.25,
                                              std::int64_t{2}, std::int64_t{1}, std::int64_t{512}, std::int64_t{0}};
  HostLocalization::select(Preference::indonesian);
  EXPECT_EQ(HostLocalization::format("mac_stability_report", report),
            "Hasil: LULUS\nDurasi: 180 detik\nReceiver FPS rata-rata/minimum: 59,9 / 57,5\nLoss maksimum: 0,25%\n"
            "Decoder queue maksimum: 2\nThermal maksimum: 1\nMemori Receiver minimum: 512 MiB\nSampel disconnect: 0");
  // Integers carry no grouping mark in Indonesian either: 3840, not 3.840.
  EXPECT_EQ(HostLocalization::format("mac_claimed_limit", {std::int64_t{3840}, std::int64_t{2160}}),
            " · batas klaim 3840×2160");
  // The values are rounded to whole numbers: 812.4 becomes 812 and 3.6 becomes 4.
  EXPECT_EQ(HostLocalization::format("mac_status_network_complete", {812.4, 3.6}),
            "Uji jaringan selesai · 812 Mbps · RTT 4 ms");
  // %% takes no argument, so 7 goes to %02d and becomes 07.
  EXPECT_EQ(HostLocalization::format("%.1f%% %02d", {2.5, std::int64_t{7}}), "2,5% 07");  // an unknown key is the format

  HostLocalization::select(Preference::english);
  // The same arguments again: the decimal mark follows the selected language, so 59,9 turns into
  // 59.9.
  EXPECT_EQ(HostLocalization::format("mac_stability_report", report),
            "Result: LULUS\nDuration: 180 seconds\nReceiver average/minimum FPS: 59.9 / 57.5\nMaximum loss: 0.25%\n"
            "Maximum decoder queue: 2\nMaximum thermal level: 1\nMinimum receiver memory: 512 MiB\n"
            "Disconnect samples: 0");
  // A missing argument prints nothing; a mistyped one is converted.
  EXPECT_EQ(HostLocalization::format("mac_access_character", {std::int64_t{2}}), "Character 2 of ");
  EXPECT_EQ(HostLocalization::format("mac_access_character", {std::string("3"), 4.0}), "Character 3 of 4");
  EXPECT_EQ(HostLocalization::format("mac_app_active", {std::string("Desktop")}), "Active · Desktop");
}

}  // namespace
}  // namespace zyl::host
