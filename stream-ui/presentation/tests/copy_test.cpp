/*
 * Checks the client's display texts in English and Indonesian. The fixture stores a language
 * preference in private defaults, and the ZYLCopy calls that follow are expected to answer in that
 * language, so each test sets the language before it asks for a text. The cases cover inserted
 * numbers, texts that pass through untranslated, labels tied to the stored raw values, and lookups
 * on several threads while the preference changes.
 */
#include "stream-ui/presentation/copy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

// GoogleTest builds a new fixture for each test, so a language stored by one test does not carry
// over to the next.
class CopyTest : public ::testing::Test {
 protected:
  void english() { language_.store(Json("english")); }
  void indonesian() { language_.store(Json("indonesian")); }
  test::ClientLanguage language_;
};

TEST_F(CopyTest, BitrateLimitPutsThePlainNumberBetweenTheFixedPieces) {
  struct Case {
    std::int64_t megabits;
    const char* english;
    const char* indonesian;
  };
  // 1000000 shows that no thousands separator is added, and -3 that the value is not clamped. The
  // smallest int64_t has no positive counterpart in its type, so formatting that negates the
  // number first would fail on it.
  const Case cases[] = {
      {25, "No verified profile fits the 25 Mbps cap.",
       "Tidak ada profil terverifikasi yang sesuai dengan plafon 25 Mbps."},
      {-3, "No verified profile fits the -3 Mbps cap.",
       "Tidak ada profil terverifikasi yang sesuai dengan plafon -3 Mbps."},
      {1000000, "No verified profile fits the 1000000 Mbps cap.",
       "Tidak ada profil terverifikasi yang sesuai dengan plafon 1000000 Mbps."},
      {std::numeric_limits<std::int64_t>::min(), "No verified profile fits the -9223372036854775808 Mbps cap.",
       "Tidak ada profil terverifikasi yang sesuai dengan plafon -9223372036854775808 Mbps."},
  };
  for (const auto& c : cases) {
    // The language changes twice per case, so a text kept from the previous preference would fail
    // the comparison.
    english();
    EXPECT_EQ(ZYLCopy::bitrateLimit(c.megabits), c.english);
    indonesian();
    EXPECT_EQ(ZYLCopy::bitrateLimit(c.megabits), c.indonesian);
  }
}

TEST_F(CopyTest, UnavailableReasonTranslatesOnlyTheKnownReason) {
  english();
  EXPECT_EQ(ZYLCopy::unavailableReason("Not available on this device"), "Not available on this device");
  EXPECT_EQ(ZYLCopy::unavailableReason("Needs a newer decoder"), "Needs a newer decoder");
  indonesian();
  EXPECT_EQ(ZYLCopy::unavailableReason("Not available on this device"), "Tidak tersedia pada perangkat ini");
  EXPECT_EQ(ZYLCopy::unavailableReason("Needs a newer decoder"), "Needs a newer decoder");
  // The known reason is matched with its exact capitals; a lower-case first letter makes it an
  // unknown text, which comes back as it went in.
  EXPECT_EQ(ZYLCopy::unavailableReason("not available on this device"), "not available on this device");
  EXPECT_EQ(ZYLCopy::unavailableReason(""), "");
}

TEST_F(CopyTest, AudioChannelsAreTheSameUnderEveryPreference) {
  for (const std::optional<Json>& stored : {std::optional<Json>(), std::optional(Json("english")),
                                            std::optional(Json("indonesian")), std::optional(Json("system"))}) {
    language_.store(stored);
    // Indonesian is the preferred language in all four rounds, so the English words are expected
    // even where nothing or "system" is stored.
    language_.prefer({"id-ID"});
    EXPECT_EQ(ZYLCopy::audioChannels(ZYLAudioChannels::surround71), "7.1 surround");
    EXPECT_EQ(ZYLCopy::audioChannels(ZYLAudioChannels::stereo), "Stereo");
  }
}

// The English labels are the raw values, case by case.
template <typename E, typename Label>
void expectEnglishLabelsAreRawValues(Label label) {
  // Going through allCases() covers a newly added case without a change here. For
  // ZYLHostAudioRoute::mixed the label must be "Device + microphone", so rewording either side
  // alone fails.
  for (const E value : E::allCases()) EXPECT_EQ(label(value), value.rawValue());
}

TEST_F(CopyTest, EnglishLabelsAreTheRawValues) {
  english();
  expectEnglishLabelsAreRawValues<ZYLScrollStick>(ZYLCopy::scrollStick);
  expectEnglishLabelsAreRawValues<ZYLCameraLens>(ZYLCopy::cameraLens);
  expectEnglishLabelsAreRawValues<ZYLCameraProfile>(ZYLCopy::cameraProfile);
  expectEnglishLabelsAreRawValues<ZYLHostAudioRoute>(ZYLCopy::hostAudioRoute);
  expectEnglishLabelsAreRawValues<ZYLFramePacing>(ZYLCopy::framePacing);
}

TEST_F(CopyTest, IndonesianLabels) {
  indonesian();
  // The labels are fetched while this array is built, so the language must be set before it; the
  // loop below only compares finished strings.
  const std::pair<std::string, const char*> cases[] = {
      {ZYLCopy::scrollStick(ZYLScrollStick::none), "Tidak ada"},
      {ZYLCopy::scrollStick(ZYLScrollStick::right), "Stick kanan"},
      {ZYLCopy::cameraLens(ZYLCameraLens::back), "Kamera belakang"},
      {ZYLCopy::cameraProfile(ZYLCameraProfile::lowLatency), "Latensi rendah"},
      {ZYLCopy::hostAudioRoute(ZYLHostAudioRoute::mixed), "Perangkat + mikrofon"},
      {ZYLCopy::hostAudioRoute(ZYLHostAudioRoute::muted), "Dibisukan"},
      {ZYLCopy::framePacing(ZYLFramePacing::smoothest), "Video paling mulus"},
      {ZYLCopy::framePacing(ZYLFramePacing::capped), "Dibatasi"},
  };
  for (const auto& [label, expected] : cases) EXPECT_EQ(label, expected);
}

TEST_F(CopyTest, EntriesFollowTheLanguage) {
  english();
  EXPECT_EQ(ZYLCopy::settingsInfo(), "Settings & Info");
  EXPECT_EQ(ZYLCopy::searching(), "Searching for devices\xE2\x80\xA6");
  EXPECT_EQ(ZYLCopy::player(), "Player");
  EXPECT_EQ(ZYLCopy::host(), "Host");
  indonesian();
  EXPECT_EQ(ZYLCopy::settingsInfo(), "Pengaturan & Info");
  EXPECT_EQ(ZYLCopy::searching(), "Mencari perangkat\xE2\x80\xA6");
  EXPECT_EQ(ZYLCopy::refresh(), "Cari ulang");
  // These two words are the same in both languages, so they are repeated here to catch an unwanted
  // translation.
  EXPECT_EQ(ZYLCopy::player(), "Player");
  EXPECT_EQ(ZYLCopy::host(), "Host");
}

TEST_F(CopyTest, TextIsOneArgumentUnchanged) {
  indonesian();
  // An empty translation is returned as it is, with no fallback to English, and the spaces around
  // " Save " must survive below.
  EXPECT_EQ(ZYLCopy::text(" Save ", ""), "");
  english();
  EXPECT_EQ(ZYLCopy::text(" Save ", ""), " Save ");
}

TEST_F(CopyTest, ReadersSeeOneOfTheTwoTextsWhileThePreferenceFlips) {
  std::atomic<bool> flipping{true};
  std::atomic<int> wrong{0};
  std::vector<std::jthread> readers;
  for (int reader = 0; reader < 8; ++reader) {
    readers.emplace_back([&] {
      // The body runs before the flag is tested, so each reader checks at least one text even if
      // it starts after the last flip.
      do {
        const auto text = ZYLCopy::text("Save", "Simpan");
        if (text != "Save" && text != "Simpan") ++wrong;
      } while (flipping);
    });
  }
  // No flip has happened when the readers start, so they may also look up a text with no
  // preference stored; that too must give one of the two.
  auto defaults = clientDefaults();
  for (int flip = 0; flip < 200; ++flip) {
    // Even flips store Indonesian and odd ones English, so flip 199 leaves English behind.
    defaults.set(ZYLLanguagePreference::storageKey, Json(flip % 2 == 0 ? "indonesian" : "english"));
  }
  // The flag must fall before the readers are cleared: destroying a jthread joins it, and a reader
  // loops for as long as the flag is set. The joins in turn make the count final before it is
  // compared.
  flipping = false;
  readers.clear();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace zyl::ui
