// The settings screen's rules: picker labels in both languages, the
// category rows, the footer's state, the codec table's providers, the
// diagnostics lines, and the category reset over a real workspace with the
// recording window port (sheet or modal, cancel, a category changed while
// asking, appearance never reset).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/model/settings_defaults.hpp"
#include "stream-player/window/rules/player_settings_rules.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

using host::HostLanguagePreference;
using host::HostLocalization;

// Tests here switch the shared language, so TearDown restores Indonesian. Several tests start
// without selecting a language and expect Indonesian text.
class PlayerSettingsRulesTest : public ::testing::Test {
 protected:
  void TearDown() override { HostLocalization::select(HostLanguagePreference::indonesian); }
};

TEST_F(PlayerSettingsRulesTest, PickerLabelsInBothLanguages) {
  struct Row {
    HostLanguagePreference language;
    std::string resolution, codec;
    std::int64_t bitrate;
    const char* resolutionShown;
    const char* codecShown;
    const char* bitrateShown;
  };
  // Automatic is the one translated value: "auto" for resolution and codec, 0 for bitrate. A size
  // has its x replaced by a multiplication sign with spaces around it, and codec names and Mbps
  // read the same in both languages.
  const std::vector<Row> rows{
      {HostLanguagePreference::indonesian, "2560x1440", "av1", 15, "2560 \u00d7 1440", "AV1", "15 Mbps"},
      {HostLanguagePreference::indonesian, "auto", "auto", 0, "Otomatis", "Otomatis", "Otomatis"},
      {HostLanguagePreference::english, "auto", "auto", 0, "Auto", "Auto", "Auto"},
      {HostLanguagePreference::english, "1920x1080", "h264", 100, "1920 \u00d7 1080", "H.264", "100 Mbps"},
      {HostLanguagePreference::english, "3840x2160", "hevc", 3, "3840 \u00d7 2160", "HEVC", "3 Mbps"},
  };
  for (const auto& row : rows) {
    HostLocalization::select(row.language);
    EXPECT_EQ(resolutionLabel(row.resolution), row.resolutionShown);
    EXPECT_EQ(codecLabel(row.codec), row.codecShown);
    EXPECT_EQ(bitrateLabel(row.bitrate), row.bitrateShown);
  }
  // The frame rate is shown as a bare number, with no unit.
  EXPECT_EQ(fpsLabel(120), "120");
  HostLocalization::select(HostLanguagePreference::english);
  std::vector<std::string> scaling;
  for (const auto& choice : scalingChoices()) scaling.push_back(choice.label);
  EXPECT_EQ(scaling, (std::vector<std::string>{"Fit", "100%", "Stretch"})) << "never looked up";
  // The counts fix the size of each picker, so adding or removing a choice must be matched here.
  // The codec list has to open with the automatic choice.
  EXPECT_EQ(resolutionChoices().size(), 5u);
  EXPECT_EQ(bitrateChoices().size(), 11u);
  EXPECT_EQ(codecChoices().front().value, "auto");
}

TEST_F(PlayerSettingsRulesTest, CategoryRowsCarryTheirSymbolsAndLookedUpTitles) {
  std::vector<std::string> symbols;
  for (const auto& row : settingsCategoryRows()) symbols.emplace_back(row.symbol);
  // The order matters as well as the names, because a category is found by its row number in the
  // checks below.
  EXPECT_EQ(symbols, (std::vector<std::string>{"gearshape", "display", "keyboard", "command", "checkmark.shield",
                                               "network", "waveform.path.ecg"}));
  // Row number to category and back must give the same number for all seven rows, or the selected
  // row and the page shown would drift apart.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(settingsCategoryRow(settingsCategoryAt(i)), i);
  // A row outside 0 to 6, on either side, falls back to the general category. A list with no
  // selection that reports -1 therefore still has a page.
  EXPECT_EQ(settingsCategoryAt(7), SettingsCategory::general);
  EXPECT_EQ(settingsCategoryAt(-1), SettingsCategory::general);
  HostLocalization::select(HostLanguagePreference::english);
  EXPECT_EQ(settingsCategoryTitle(SettingsCategory::diagnostics), "Diagnostics & about");
  EXPECT_EQ(settingsCategoryTitle(SettingsCategory::video), "Video & audio");
  EXPECT_EQ(settingsCategoryTitle(SettingsCategory::shortcuts), "Shortcut");
  HostLocalization::select(HostLanguagePreference::indonesian);
  EXPECT_EQ(settingsCategoryTitle(SettingsCategory::input), "Input & perangkat");
}

TEST_F(PlayerSettingsRulesTest, FooterSavedStateAndApply) {
  const PlayerPreferences saved;
  struct Row {
    const char* name;
    std::function<void(PlayerPreferences&)> change;
    bool blocking;
    SettingsFooterState expected;
  };
  // The text says whether draft and saved differ; the flag says whether Apply is enabled, which
  // also needs no blocking issue. A blocked change thus reads "Belum disimpan" with Apply off, and
  // a blocking issue without a change still reads "Tersimpan". Each changed row touches a single
  // field, so a field left out of the comparison shows up under its own name.
  const std::vector<Row> rows{
      {"unchanged", [](PlayerPreferences&) {}, false, {"Tersimpan", false}},
      {"unchanged with a blocking issue", [](PlayerPreferences&) {}, true, {"Tersimpan", false}},
      {"resolution", [](PlayerPreferences& p) { p.streaming.resolution = "1920x1080"; }, false, {"Belum disimpan", true}},
      {"fps", [](PlayerPreferences& p) { p.streaming.fps = 120; }, false, {"Belum disimpan", true}},
      {"codec", [](PlayerPreferences& p) { p.streaming.codec = "hevc"; }, false, {"Belum disimpan", true}},
      {"bitrate", [](PlayerPreferences& p) { p.streaming.bitrateLimitMbps = 20; }, false, {"Belum disimpan", true}},
      {"scaling", [](PlayerPreferences& p) { p.scaling = "Stretch"; }, false, {"Belum disimpan", true}},
      {"statistics", [](PlayerPreferences& p) { p.statistics = true; }, false, {"Belum disimpan", true}},
      {"relative mouse", [](PlayerPreferences& p) { p.relativeMouse = true; }, false, {"Belum disimpan", true}},
      {"cursor", [](PlayerPreferences& p) { p.cursor = false; }, false, {"Belum disimpan", true}},
      {"changed but blocked", [](PlayerPreferences& p) { p.streaming.fps = 120; }, true, {"Belum disimpan", false}},
  };
  // English is selected while the expected texts are Indonesian: the footer's two texts are fixed
  // and do not go through the catalog.
  HostLocalization::select(HostLanguagePreference::english);
  for (const auto& row : rows) {
    // Every row starts from a new copy of the saved preferences, so changes do not add up across
    // rows.
    PlayerPreferences draft = saved;
    row.change(draft);
    EXPECT_EQ(settingsFooterState(draft, saved, row.blocking), row.expected) << row.name;
  }
}

TEST_F(PlayerSettingsRulesTest, DiagnosticsLinesInReviewAndOutside) {
  // An empty version is replaced by the word "development" in the first line; with "1.4.2" the
  // same line reads "Versi 1.4.2".
  const auto normal = diagnosticsPage(false, "");
  EXPECT_EQ(normal.heading, "ZYL Stream Player untuk Linux");
  ASSERT_EQ(normal.above.size(), 2u);
  EXPECT_EQ(normal.above[0], (DiagnosticsLine{"Versi development", false}));
  EXPECT_TRUE(normal.above[1].secondary);
  EXPECT_EQ(normal.below.size(), 1u);
  EXPECT_EQ(diagnosticsPage(false, "1.4.2").above[0].text, "Versi 1.4.2");

  HostLocalization::select(HostLanguagePreference::english);
  // A version is passed in review as well, and the loop below checks that it leaves no "Versi"
  // line above. Review replaces both upper lines and has two lines below where the normal page has
  // one.
  const auto review = diagnosticsPage(true, "1.4.2");
  ASSERT_EQ(review.above.size(), 2u);
  EXPECT_EQ(review.above[0].text, "UI review \u00b7 F2 \u2192 Linux");
  EXPECT_EQ(review.above[1].text,
            "Local review build. Capability and session states are examples, not Host or device test results.");
  for (const auto& line : review.above) EXPECT_EQ(line.text.find("Versi"), std::string::npos);
  ASSERT_EQ(review.below.size(), 2u);
  EXPECT_EQ(review.below[0].text, "Outfit \u00b7 Lucide \u00b7 Aset platform ZYL Android");
  EXPECT_EQ(review.below[1].text, "Tidak ada perubahan pada aplikasi Host, driver, izin sistem, trust atau TLS.");
}

// Adds a workspace to the shared fixture, whose window port records alerts and applied appearances
// and lets a test answer the open question with answer().
class PlayerSettingsResetTest : public test::WorkspaceFixture {
 protected:
  // Every field but the appearance away from its default.
  static PlayerPreferences edited() {
    PlayerPreferences p;
    // Dark is chosen so that the tests can recognise it twice: unchanged in the draft after a
    // reset, and as the appearance applied when a reset is confirmed.
    p.appearance = "dark";
    p.streaming = {1, "2560x1440", 120, "av1", 40};
    p.audio = "Surround";
    p.scaling = "Stretch";
    p.statistics = true;
    p.cursor = false;
    p.relativeMouse = true;
    return p;
  }
  // The test framework builds a new fixture object for each test, so every test gets its own
  // workspace. As a member of the derived class it is initialised after the base fixture's
  // members.
  std::shared_ptr<PlayerWorkspace> workspace = make(true);
};

TEST_F(PlayerSettingsResetTest, EachCategoryPutsBackOnlyItsOwnFields) {
  struct Row {
    SettingsCategory category;
    std::function<void(PlayerPreferences&)> expected;  // applied to edited()
    std::uint64_t changes;                             // one per field
  };
  const PlayerPreferences fresh;
  // Video resets four preferences and input two; the other five categories reset none, yet they
  // still ask and still accept the confirmation. The streaming settings are assigned as a whole,
  // so they count as one change although they hold several values: streaming, audio, scaling and
  // statistics make 4.
  const std::vector<Row> rows{
      {SettingsCategory::video,
       [&](PlayerPreferences& p) {
         p.streaming = fresh.streaming;
         p.audio = "Stereo 2.0";
         p.scaling = "Fit";
         p.statistics = false;
       },
       4},
      {SettingsCategory::input,
       [](PlayerPreferences& p) {
         p.cursor = true;
         p.relativeMouse = false;
       },
       2},
      {SettingsCategory::general, [](PlayerPreferences&) {}, 0},
      {SettingsCategory::shortcuts, [](PlayerPreferences&) {}, 0},
      {SettingsCategory::access, [](PlayerPreferences&) {}, 0},
      {SettingsCategory::network, [](PlayerPreferences&) {}, 0},
      {SettingsCategory::diagnostics, [](PlayerPreferences&) {}, 0},
  };
  for (const auto& row : rows) {
    const std::string title(rawValue(row.category));
    workspace->setDraft(edited());
    workspace->setSettingsCategory(row.category);
    // The recordings pile up over the rows. They are cleared after the draft is set and before the
    // reset, so the single alert and the single appearance checked below belong to this row.
    windows->alerts.clear();
    windows->appearances.clear();
    workspace->resetSettingsCategory();
    ASSERT_EQ(windows->alerts.size(), 1u) << title;
    const auto& alert = windows->alerts.back();
    EXPECT_EQ(alert.key, "") << "modal without a settings window: " << title;
    EXPECT_EQ(alert.message, "Reset kategori " + title + "?");
    EXPECT_EQ(alert.detail, "Kategori lain, trust dan izin perangkat tidak diubah.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Batal", "Reset kategori"}));
    // Read by value while the question is open, so the difference below counts just what the
    // answer changes, not the calls that prepared the draft.
    const auto before = *workspace->changes.current();
    // The number is the index into the alert's buttons: 0 is "Batal", 1 is "Reset kategori".
    windows->answer(1);
    PlayerPreferences expected = edited();
    row.expected(expected);
    EXPECT_EQ(*workspace->draft.current(), expected) << title;
    EXPECT_EQ(workspace->draft.current()->appearance, "dark") << "never reset: " << title;
    EXPECT_EQ(*workspace->changes.current() - before, row.changes) << title;
    // A confirmed reset applies the draft's appearance exactly once, even for a category that has
    // no fields to reset.
    EXPECT_EQ(windows->appearances, (std::vector<AppearanceChoice>{AppearanceChoice::dark})) << title;
  }
}

TEST_F(PlayerSettingsResetTest, CancelChangesNothingAndAppliesNoAppearance) {
  workspace->setDraft(edited());
  workspace->setSettingsCategory(SettingsCategory::video);
  // Cleared after the draft is set, so an empty list at the end means that neither asking nor
  // cancelling applied an appearance.
  windows->appearances.clear();
  workspace->resetSettingsCategory();
  windows->answer(0);
  EXPECT_EQ(*workspace->draft.current(), edited());
  EXPECT_TRUE(windows->appearances.empty());
}

TEST_F(PlayerSettingsResetTest, ASheetOnTheSettingsWindowUnlessItHasOne) {
  // With a window registered under this key the question is attached to it, and the alert carries
  // "settings" where the modal form has an empty key.
  windows->registerWindow("settings", std::make_shared<PlayerWindow>());
  workspace->setSettingsCategory(SettingsCategory::input);
  workspace->resetSettingsCategory();
  ASSERT_EQ(windows->alerts.size(), 1u);
  EXPECT_EQ(windows->alerts.back().key, "settings");
  // The first question has not been answered, so this second request must be dropped and not
  // queued: the alert count stays at 1.
  workspace->resetSettingsCategory();
  EXPECT_EQ(windows->alerts.size(), 1u) << "ignored while the sheet is up";
}

TEST_F(PlayerSettingsResetTest, TheCategoryIsReadAgainWhenConfirmed) {
  workspace->setDraft(edited());
  workspace->setSettingsCategory(SettingsCategory::video);
  workspace->resetSettingsCategory();
  EXPECT_EQ(windows->alerts.back().message, "Reset kategori Video & audio?");
  // Changed between question and answer. The alert still names video, but the reset takes the
  // category current at the moment of confirming, so cursor and relative mouse go back to default
  // while the edited video fields stay.
  workspace->setSettingsCategory(SettingsCategory::input);
  windows->answer(1);
  PlayerPreferences expected = edited();
  expected.cursor = true;
  expected.relativeMouse = false;
  EXPECT_EQ(*workspace->draft.current(), expected);
}

TEST_F(PlayerSettingsResetTest, CodecProvidersWithoutSessions) {
  // Uses this fixture for its workspace, whose desktop has no sessions yet. The summary then has a
  // text of its own, and the codec counts as not streaming.
  EXPECT_EQ(codecSessionSummary(*workspace->desktop), "Belum ada sesi streaming");
  EXPECT_FALSE(codecStreaming(*workspace->desktop));
}

}  // namespace
}  // namespace zyl::player
