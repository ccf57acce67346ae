/*
 * Checks the audio and display settings pages as plain data, without drawing anything. The fixture
 * holds the three inputs of a page: the client language, a draft whose writes are counted, and the
 * device capabilities. A test sets these, builds a page, looks items up by id, and compares
 * titles, notes, choices and enabled flags with tables for English and Indonesian. Edits go
 * through the controls of a built page into the draft, where both the number of writes and the
 * changed keys are checked. Input must be set before the page is built, so tests build a new page
 * after each change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/rules/audio_settings.hpp"
#include "stream-ui/settings/rules/display_settings.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"
#include "stream-ui/settings/rules/tests/support/draft_changes.hpp"
#include "stream-ui/settings/rules/tests/support/page_lookup.hpp"
#include "stream-ui/settings/rules/tests/support/settings_capabilities.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;
using test::findItem;

class AudioDisplaySettings : public ::testing::Test {
 protected:
  // Tests that never call language() rely on this English start for their texts.
  void SetUp() override { language(false); }
  void language(bool indonesian) { language_.store(platform::Json(indonesian ? "indonesian" : "english")); }

  // Builds a new settings object and a new page on each call, so the result reflects the language,
  // draft and capabilities at that moment.
  ZYLSettingsPageModel audio() { return ZYLAudioSettings{draft_.binding(), capabilities_}.page(); }
  ZYLSettingsPageModel display() { return ZYLDisplaySettings{draft_.binding(), capabilities_}.page(); }

  test::ClientLanguage language_;
  // Holds the draft in value and the number of writes made through binding() in writes, which lets
  // a test tell a write of an equal value from no write.
  test::Counted<Draft> draft_;
  ZYLMobileCapabilities capabilities_ = test::fullCapabilities();
};

TEST_F(AudioDisplaySettings, TheAudioPageIsOneUntitledSectionOfThreeRows) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    const auto page = audio();
    EXPECT_EQ(page.title, "Audio");
    // An ASSERT, because the next line indexes the first block and must not run on an empty list.
    ASSERT_EQ(page.blocks.size(), 1u);
    const auto& section = std::get<Section>(page.blocks[0]);
    EXPECT_EQ(section.title, std::nullopt);
    // The ids come in page order, and "-" stands for the divider between two rows.
    EXPECT_EQ(test::itemIds(section),
              (std::vector<std::string>{"audioChannels", "-", "equalizer", "-", "playAudioOnComputer"}));
    EXPECT_EQ(findItem<Picker>(page, "audioChannels")->title, indonesian ? "Channel audio" : "Audio channels");
    EXPECT_EQ(findItem<Toggle>(page, "equalizer")->title, "Equalizer");
    const auto* play = findItem<Toggle>(page, "playAudioOnComputer");
    EXPECT_EQ(play->title, indonesian ? "Putar audio di komputer" : "Play audio on computer");
    EXPECT_EQ(play->note, indonesian ? "Pertahankan audio aktif pada komputer streaming"
                                     : "Keep audio enabled on the streaming computer");
  }
}

// With surround the picker offers three layouts and carries no note. Without it the list shrinks
// to Stereo and the note gives the reason. The equalizer row stays on the page in both cases, but
// is disabled and has a different note.
TEST_F(AudioDisplaySettings, ChannelChoicesAndTheEqualizerFollowTheDevice) {
  const std::vector<std::string> all{"Stereo", "5.1 surround", "7.1 surround"};
  struct Case {
    bool surround;
    bool equalizer;
    bool indonesian;
    std::vector<std::string> labels;
    // std::nullopt means no note at all, which is not equal to a note with empty text.
    std::optional<std::string> channelNote;
    std::string equalizerNote;
  };
  const std::vector<Case> cases{
      {true, true, false, all, std::nullopt, "System audio effects may delay audio"},
      {true, true, true, all, std::nullopt, "Efek audio sistem dapat menunda audio"},
      {false, false, false, {"Stereo"}, "Surround output is unavailable",
       "System equalizer sessions are unavailable on Linux"},
      {false, false, true, {"Stereo"}, "Output surround tidak tersedia", "Sesi equalizer sistem tidak tersedia pada Linux"},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(testing::Message() << "surround " << sample.surround << ", equalizer " << sample.equalizer
                                    << ", indonesian " << sample.indonesian);
    language(sample.indonesian);
    capabilities_.supportsSurround = sample.surround;
    capabilities_.supportsEqualizer = sample.equalizer;
    const auto page = audio();
    const auto* channels = findItem<Picker>(page, "audioChannels");
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->choices.labels, sample.labels);
    // The parentheses select the fill constructor: one true per label, so three for the full list
    // and one for Stereo alone. A layout the device lacks is therefore left out, not listed as
    // disabled.
    EXPECT_EQ(channels->choices.enabled, std::vector<bool>(sample.labels.size(), true));
    EXPECT_EQ(channels->note, sample.channelNote);
    const auto* equalizer = findItem<Toggle>(page, "equalizer");
    EXPECT_EQ(equalizer->note, sample.equalizerNote);
    EXPECT_EQ(equalizer->enabled, sample.equalizer);
    // This switch depends on neither capability, so it stays enabled in every row.
    EXPECT_TRUE(findItem<Toggle>(page, "playAudioOnComputer")->enabled);
  }
}

TEST_F(AudioDisplaySettings, AStoredSurroundLayoutStaysUntilStereoIsChosen) {
  // Sets up a draft whose stored layout is not among the offered choices, as when Stereo is the
  // only label but 5.1 is stored.
  capabilities_.supportsSurround = false;
  draft_.value.audioChannels = ZYLAudioChannels::surround51;
  const auto drawn = audio();
  const auto* channels = findItem<Picker>(drawn, "audioChannels");
  ASSERT_NE(channels, nullptr);
  // No offered label matches the stored value, so nothing is selected. Showing Stereo here would
  // hide that the draft still says 5.1.
  EXPECT_EQ(channels->choices.selected, std::nullopt);
  // Building the page must not correct the draft; only a choice by the user may replace the stored
  // layout.
  EXPECT_EQ(draft_.writes, 0);
  EXPECT_EQ(draft_.value.audioChannels, ZYLAudioChannels::surround51);
  // The index counts offered labels, so 0 is Stereo, and true reports that the choice was
  // accepted.
  EXPECT_TRUE(channels->choices.choose(0));
  EXPECT_EQ(draft_.value.audioChannels, ZYLAudioChannels::stereo);
  EXPECT_EQ(findItem<Picker>(audio(), "audioChannels")->choices.selected, 0u);
}

// One switch of the display page: its row id, its title in both languages, and the draft key it is
// expected to change.
struct DisplayRow {
  std::string id;
  std::string english;
  std::string indonesian;
  std::string key;
};

// Shared by the tests below, in page order. The picture-in-picture row must stay first, because
// one test skips index 0 to reach the others. The static vector is built on the first call and
// keeps the returned reference valid.
const std::vector<DisplayRow>& displayRows() {
  static const std::vector<DisplayRow> rows{
      {"pictureInPicture", "Picture in Picture", "Picture in Picture", "pictureInPicture"},
      {"reduceRefreshRate", "Reduce display refresh rate", "Kurangi refresh rate tampilan", "reduceRefreshRate"},
      {"hideWarnings", "Hide connection warnings", "Sembunyikan peringatan koneksi", "hideWarnings"},
      {"showLatency", "Show latency message", "Tampilkan pesan latensi", "showLatency"},
      {"fullRange", "Full-range video", "Video full-range", "fullRange"},
      {"stretchVideo", "Stretch video to fill", "Bentangkan video hingga penuh", "stretchVideo"},
      {"performanceOverlay", "Performance statistics", "Statistik performa", "performanceOverlay"},
  };
  return rows;
}

TEST_F(AudioDisplaySettings, TheDisplayPageListsItsSevenSwitchesInOrder) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    const auto page = display();
    EXPECT_EQ(page.title, indonesian ? "Tampilan" : "Display");
    ASSERT_EQ(page.blocks.size(), 1u);
    const auto& section = std::get<Section>(page.blocks[0]);
    EXPECT_EQ(section.title, std::nullopt);
    std::vector<std::string> expected;
    for (const auto& row : displayRows()) {
      // Puts a divider before each row except the first, so seven rows give thirteen entries.
      if (!expected.empty()) expected.push_back("-");
      expected.push_back(row.id);
      const auto* toggle = findItem<Toggle>(page, row.id);
      ASSERT_NE(toggle, nullptr);
      EXPECT_EQ(toggle->title, indonesian ? row.indonesian : row.english);
      EXPECT_EQ(toggle->note, std::nullopt) << row.id;
      EXPECT_TRUE(toggle->enabled) << row.id;
    }
    EXPECT_EQ(test::itemIds(section), expected);
  }
}

TEST_F(AudioDisplaySettings, PictureInPictureWithoutTheCapabilityIsDisabledWithItsReason) {
  struct Case {
    std::string reason;
    bool indonesian;
    std::string note;
  };
  // The first reason is translated in Indonesian, while the second window reason comes through
  // unchanged in the same language.
  const std::vector<Case> cases{
      {"Not available on this device", false, "Not available on this device"},
      {"Not available on this device", true, "Tidak tersedia pada perangkat ini"},
      {"Needs a second window", true, "Needs a second window"},
      {"", false, ""},
  };
  // The values are positional, so reordering the members of ZYLMobileCapabilities changes what
  // they mean here. With the leading flags all false, the loop also proves that the other switches
  // need no capability.
  capabilities_ = {false, false, false, false, false, false, false, false, false, false, {}, 30, ""};
  for (const auto& sample : cases) {
    SCOPED_TRACE(sample.reason);
    language(sample.indonesian);
    capabilities_.unavailableReason = sample.reason;
    const auto page = display();
    const auto* pip = findItem<Toggle>(page, "pictureInPicture");
    ASSERT_NE(pip, nullptr);
    // An optional equals a string only when it holds one, so a missing note fails in each row.
    EXPECT_EQ(pip->note, sample.note);
    EXPECT_FALSE(pip->enabled);
    // Starts at 1 to pass over picture in picture itself.
    for (std::size_t index = 1; index < displayRows().size(); ++index) {
      const auto* other = findItem<Toggle>(page, displayRows()[index].id);
      EXPECT_TRUE(other->enabled);
      EXPECT_EQ(other->note, std::nullopt);
    }
  }
}

TEST_F(AudioDisplaySettings, EachControlWritesOnlyItsOwnField) {
  struct Edit {
    std::string name;
    std::function<void()> act;
    std::vector<std::string> keys;
  };
  // Each action builds its page when it runs, after the draft has been reset. The written values
  // must differ from the defaults, or changedKeys would report nothing: index 2 is the 7.1 layout,
  // and the switches are set to true.
  const std::vector<Edit> edits{
      {"channels", [&] { findItem<Picker>(audio(), "audioChannels")->choices.choose(2); }, {"audioChannels"}},
      {"equalizer", [&] { findItem<Toggle>(audio(), "equalizer")->value.set(true); }, {"equalizer"}},
      {"play", [&] { findItem<Toggle>(audio(), "playAudioOnComputer")->value.set(true); }, {"playAudioOnComputer"}},
  };
  std::vector<Edit> all = edits;
  for (const auto& row : displayRows()) {
    // The id is copied into the closure, which runs only in the later loop.
    all.push_back({row.id, [this, id = row.id] { findItem<Toggle>(display(), id)->value.set(true); }, {row.key}});
  }
  for (const auto& edit : all) {
    SCOPED_TRACE(edit.name);
    // Clears both the value and the write count, so an edit cannot inherit changes from the one
    // before.
    draft_ = {};
    edit.act();
    EXPECT_EQ(draft_.writes, 1);
    // Comparing with a default draft catches a control that also touches a second field, which the
    // write count alone would miss.
    EXPECT_EQ(test::changedKeys(Draft{}, draft_.value), edit.keys);
  }
}

}  // namespace
}  // namespace zyl::ui
