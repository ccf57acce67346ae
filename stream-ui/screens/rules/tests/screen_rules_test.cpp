#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/screens/rules/launch_mode_rules.hpp"
#include "stream-ui/screens/rules/streaming_session_rules.hpp"

namespace zyl::ui {
namespace {

class ScreenRules : public ::testing::Test {
 protected:
  void SetUp() override { language(false); }
  void language(bool indonesian) { language_.store(platform::Json(indonesian ? "indonesian" : "english")); }

 private:
  test::ClientLanguage language_;
};

core::ZYLStreamStatistics withLoss(double loss) {
  core::ZYLStreamStatistics statistics;
  statistics.packetLossPercent = loss;
  return statistics;
}

core::ZYLStreamStatistics partExample() {
  core::ZYLStreamStatistics s;
  s.measuredFramesPerSecond = 59.94;
  s.targetFramesPerSecond = 60;
  s.networkRoundTripMilliseconds = 12.34;
  s.packetLossPercent = 0.5;
  s.decoderQueue = 1;
  s.maximumDecoderQueue = 3;
  s.audioVideoDriftMilliseconds = 1.5;
  s.droppedVideoFrames = 3;
  s.recoveredVideoFrames = 7;
  s.audioUnderruns = 0;
  s.audioBufferedFrames = 4800;  // never shown
  return s;
}

TEST_F(ScreenRules, TheHostSettingsWinThenWaitingThenVideo) {
  struct Case {
    bool hostSettings;
    bool format;
    ZYLStreamingCardBranch expected;
  };
  for (const auto& c : {Case{true, true, ZYLStreamingCardBranch::hostSettings},
                        Case{true, false, ZYLStreamingCardBranch::hostSettings},
                        Case{false, false, ZYLStreamingCardBranch::waiting},
                        Case{false, true, ZYLStreamingCardBranch::video}}) {
    EXPECT_EQ(streamingCardBranch(c.hostSettings, c.format), c.expected) << c.hostSettings << c.format;
  }
}

TEST_F(ScreenRules, TheOverlayFollowsStatisticsLossAndSettings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::optional<core::ZYLStreamStatistics> statistics;
    bool performance;
    bool hideWarnings;
    ZYLStreamStatus expected;
  };
  const Case cases[] = {
      {"no statistics", std::nullopt, false, false, ZYLStreamStatus::none},
      {"no statistics, performance on", std::nullopt, true, false, ZYLStreamStatus::none},
      {"loss 2.0", withLoss(2.0), false, false, ZYLStreamStatus::warning},
      {"loss 1.99", withLoss(1.99), false, false, ZYLStreamStatus::none},
      {"performance on at loss 30", withLoss(30), true, false, ZYLStreamStatus::statistics},
      {"performance on, warnings hidden", withLoss(30), true, true, ZYLStreamStatus::statistics},
      {"warnings hidden at loss 30", withLoss(30), false, true, ZYLStreamStatus::none},
      {"NaN loss", withLoss(nan), false, false, ZYLStreamStatus::none},
      {"infinite loss", withLoss(std::numeric_limits<double>::infinity()), false, false, ZYLStreamStatus::warning},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(streamStatus(c.statistics, c.performance, c.hideWarnings), c.expected) << c.name;
  }
}

TEST_F(ScreenRules, TheStatisticsTextIsThreeExactLinesInTheCLocale) {
  // A locale writing "," for the point (Indonesian does) must not reach the badge.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  bool comma = false;
  for (const char* name : {"id_ID.utf8", "id_ID.UTF-8", "de_DE.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
    char plain[16];
    std::snprintf(plain, sizeof plain, "%.1f", 1.5);
    comma = std::string(plain) == "1,5";
    if (comma) break;
  }
  EXPECT_EQ(statisticsText(partExample()),
            "59.9/60 FPS \u00b7 RTT 12.3 ms\nLoss 0.50% \u00b7 queue 1/3 \u00b7 A/V +1.5 ms\n"
            "Dropped 3 \u00b7 recovered 7 \u00b7 audio underrun 0")
      << (comma ? "under a comma locale" : "under C only: no comma locale is installed");
  std::setlocale(LC_NUMERIC, saved.c_str());

  struct Case {
    double drift;
    const char* shown;
  };
  for (const auto& c : {Case{0, "A/V +0.0 ms"}, Case{-2.25, "A/V -2.2 ms"}, Case{-40, "A/V -40.0 ms"}}) {
    auto statistics = partExample();
    statistics.audioVideoDriftMilliseconds = c.drift;
    EXPECT_NE(statisticsText(statistics).find(c.shown), std::string::npos) << c.drift;
  }
  auto big = partExample();
  big.droppedVideoFrames = 4294967295u;
  big.decoderQueue = -1;
  const auto text = statisticsText(big);
  EXPECT_NE(text.find("Dropped 4294967295"), std::string::npos) << text;
  EXPECT_NE(text.find("queue -1/3"), std::string::npos) << text;
}

TEST_F(ScreenRules, TitlesAndCaptionsInBothLanguages) {
  EXPECT_EQ(streamingTitle("Receiving from", ""), "Receiving from ");
  EXPECT_EQ(streamingTitle("Streaming to", "Desk"), "Streaming to Desk");
  EXPECT_EQ(streamingCardTexts(ZYLStreamingCardBranch::hostSettings).titlePrefix, "Streaming to");
  EXPECT_EQ(streamingCardTexts(ZYLStreamingCardBranch::video).caption,
            "Live video from the connected Host. Touch the video to control it.");
  EXPECT_EQ(streamingPageTitle(), "Streaming session");
  language(true);
  EXPECT_EQ(streamingCardTexts(ZYLStreamingCardBranch::waiting).titlePrefix, "Menerima dari");
  EXPECT_EQ(streamingCardTexts(ZYLStreamingCardBranch::waiting).caption,
            "Menunggu frame pertama yang didekode oleh engine streaming.");
  EXPECT_EQ(streamingCardTexts(ZYLStreamingCardBranch::hostSettings).titlePrefix, "Streaming ke");
  EXPECT_EQ(streamingPageTitle(), "Sesi streaming");
  EXPECT_EQ(unstableConnectionText(), "Koneksi jaringan tidak stabil");
}

TEST_F(ScreenRules, TheSteamRowFollowsTheHost) {
  EXPECT_EQ(steamRowTexts(true).note, "Browse games reported by this Host");
  EXPECT_EQ(steamRowTexts(false).note, "Not reported by this Host");
  EXPECT_TRUE(steamRowEnabled(true));
  EXPECT_FALSE(steamRowEnabled(false));
  EXPECT_EQ(steamRowOpacity(false), 0.5);
  EXPECT_EQ(steamRowOpacity(true), 1.0);
  language(true);
  EXPECT_EQ(steamRowTexts(true).title, "Game Steam terpasang");
  EXPECT_EQ(steamRowTexts(false).note, "Tidak dilaporkan oleh Host ini");
  EXPECT_EQ(desktopRowTexts().title, "Streaming desktop");
}

TEST_F(ScreenRules, TheEmptyLibraryNamesTheHostInBothLanguages) {
  EXPECT_EQ(steamEmptyTexts("Desk").title, "No games reported");
  EXPECT_EQ(steamEmptyTexts("Desk").message, "Refresh Desk after its Steam library becomes available.");
  EXPECT_EQ(steamEmptyTexts("").message, "Refresh  after its Steam library becomes available.");
  language(true);
  EXPECT_EQ(steamEmptyTexts("Desk").title, "Tidak ada game yang dilaporkan");
  EXPECT_EQ(steamEmptyTexts("Desk").message, "Cari ulang Desk setelah Steam Library tersedia.");
}

TEST_F(ScreenRules, AdaptiveColumnsFitTheirMinimumWidth) {
  const ZYLAdaptiveColumn column;
  struct Case {
    double width;
    int columns;
  };
  for (const auto& c : {Case{0, 1}, Case{100, 1}, Case{145, 1}, Case{301, 1}, Case{302, 2}, Case{459, 3},
                        Case{-5, 1}, Case{std::numeric_limits<double>::quiet_NaN(), 1}}) {
    EXPECT_EQ(adaptiveColumnCount(column, c.width), c.columns) << c.width;
  }
}

TEST_F(ScreenRules, ATouchIsAFractionOfThePictureAsDrawn) {
  // A 16:9 picture fitted in a 400 × 300 (4:3) surface: 400 × 225 at y 37.5.
  const ZYLVideoFormat wide{1920, 1080, 0, false};
  struct Case {
    double x;
    double y;
    bool stretch;
    ZYLNormalizedPoint expected;
  };
  const Case cases[] = {
      {200, 150, false, {0.5, 0.5}},
      {0, 37.5, false, {0, 0}},
      {400, 262.5, false, {1, 1}},
      {100, 0, false, {0.25, -37.5 / 225}},  // on the bar: passed as computed
      // Filling: 533.3 × 300 centred, its sides cropped.
      {200, 150, true, {0.5, 0.5}},
      {0, 0, true, {0.125, 0}},
  };
  for (const auto& c : cases) {
    const auto point = normalizedTouch(c.x, c.y, 400, 300, wide, c.stretch);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, c.expected.x, 1e-9) << c.x << "," << c.y << " stretch " << c.stretch;
    EXPECT_NEAR(point->y, c.expected.y, 1e-9) << c.x << "," << c.y << " stretch " << c.stretch;
  }
  EXPECT_FALSE(normalizedTouch(1, 1, 0, 300, wide, false));
}

}  // namespace
}  // namespace zyl::ui
