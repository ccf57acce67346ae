/*
 * Renders the session view, the launch sheet and the Steam library in Indonesian and English,
 * saves a picture of each state and checks the words and named widgets behind it. shoot() shows,
 * settles and saves a widget; shownTexts() and shows() then inspect the same live widget, so they
 * belong after it. The session states share the fixture's display, and the video state closes it
 * again before the next one is built.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QTest>

#include <set>

#include "stream-ui/screens/launch_mode_sheet.hpp"
#include "stream-ui/screens/steam_library_view.hpp"
#include "stream-ui/screens/streaming_session_view.hpp"
#include "stream-ui/screens/tests/screens_fixture.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/settings_page_view.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

// Every text a widget tree shows, for checking a screenshot's words.
std::set<std::string> shownTexts(const QWidget& root) {
  std::set<std::string> texts;
  for (const auto* label : root.findChildren<QLabel*>()) {
    // isVisibleTo() asks whether the label would show if the root did, so one inside a hidden
    // panel is left out even though it was never hidden itself.
    if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts.insert(label->text().toStdString());
  }
  // Buttons paint their own text without a QLabel, so they need a search of their own. Equal texts
  // collapse in the set, and a lookup has to match a whole text, not a part of it.
  for (const auto* button : root.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&root) && !button->text().isEmpty()) texts.insert(button->text().toStdString());
  }
  return texts;
}

// A missing widget and a hidden one both give false, so a view may either leave a part out or hide
// it.
bool shows(const QWidget& root, const char* name) {
  const auto* widget = root.findChild<QWidget*>(name);
  return widget != nullptr && widget->isVisibleTo(&root);
}

// Encodes a plain picture as PNG in memory, giving a game tile artwork that really decodes,
// without a file on disk.
std::vector<std::uint8_t> cover(QColor colour) {
  QImage image(184, 69, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

class ScreenShots : public test::ScreensFixture {
 protected:
  // Shown twice on purpose: the first pass triggers layout and queued work, settle() lets that
  // finish, and the second grab is the one that is saved. With one pass the picture could miss
  // whatever arrives through the queue.
  QImage shoot(QWidget& widget, const std::string& name, QSize size = {430, 780}) {
    test::showAndGrab(widget, size);
    settle();
    const QImage shot = test::showAndGrab(widget, size);
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, name + suffix())) << name;
    return shot;
  }
};

TEST_F(ScreenShots, TheSessionViewInItsFourStates) {
  const core::UUID generation{{1, 2, 3, 4, 5, 6, 0x47, 8, 0x89, 10, 11, 12, 13, 14, 15, 16}};
  // Decoded once and reused for both languages. The assertion stops the test early, since the
  // video state takes its format from this picture.
  const auto picture = test::decodedFixturePicture();
  ASSERT_TRUE(picture) << "the H.264 fixture decodes";
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    {
      // No format, statistics or host settings are given, which is the waiting state.
      ZYLStreamingSessionView view(sessionInputs());
      shoot(view, "session-waiting");
      EXPECT_TRUE(shows(view, "zyl.streaming.waiting"));
      EXPECT_TRUE(shownTexts(view).contains(indonesian ? "Menerima dari Studio PC" : "Receiving from Studio PC"));
      EXPECT_TRUE(shownTexts(view).contains(indonesian ? "Sesi streaming" : "Streaming session"));
      EXPECT_TRUE(shownTexts(view).contains(indonesian ? "Selesai" : "Done"));
    }
    {
      // The frame submitted below carries the same 0x5eed and generation, tying it to the stream
      // begun here.
      display_->begin(0x5eed, generation);
      auto inputs = sessionInputs();
      // Taken from the picture itself, so the announced format and the submitted frame agree.
      inputs.format = ZYLVideoFormat{picture.width(), picture.height(), picture.format(), false};
      inputs.statistics = test::statisticsWithLoss(0.5);
      inputs.performanceStatistics = true;
      inputs.windowsSignInSession = generation;
      ZYLStreamingSessionView view(inputs);
      // Puts the view on screen before the frame is submitted. The settle() inside shoot() then
      // runs what the display posted, ahead of the saved grab.
      test::showAndGrab(view, {430, 780});
      display_->submit(std::make_shared<const core::ZYLVideoFrame>(picture, 0, false, 0x5eed, generation));
      shoot(view, "session-video");
      EXPECT_TRUE(shows(view, "zyl.streaming.video"));
      EXPECT_TRUE(shows(view, "zyl.streaming.statistics"));
      EXPECT_TRUE(shows(view, "zyl.streaming.keyboard"));
      // Follows from statisticsWithLoss(0.5): the rate 59.94 is cut to one decimal, the loss gets
      // two, and the drift of 1.5 is shown with its sign. The underrun count is not set there and
      // shows as 0.
      EXPECT_TRUE(shownTexts(view).contains(
          "59.9/60 FPS \u00b7 RTT 12.3 ms\nLoss 0.50% \u00b7 queue 1/3 \u00b7 A/V +1.5 ms\n"
          "Dropped 3 \u00b7 recovered 7 \u00b7 audio underrun 0"));
      EXPECT_TRUE(shownTexts(view).contains(
          indonesian ? "Video langsung dari Host yang terhubung. Sentuh video untuk mengontrolnya."
                     : "Live video from the connected Host. Touch the video to control it."));
      // The display outlives this view and is used again by the states below and by the second
      // language, so the stream is ended here and the queue emptied.
      display_->close();
      settle();
    }
    {
      auto inputs = sessionInputs();
      inputs.format = ZYLVideoFormat{1920, 1080, 0, false};
      // A loss of 4.5 percent brings up the warning. The numbers are present but
      // performanceStatistics is not switched on, so the statistics panel must stay away.
      inputs.statistics = test::statisticsWithLoss(4.5);
      ZYLStreamingSessionView view(inputs);
      shoot(view, "session-warning");
      EXPECT_TRUE(shows(view, "zyl.streaming.warning"));
      EXPECT_FALSE(shows(view, "zyl.streaming.statistics"));
      EXPECT_TRUE(
          shownTexts(view).contains(indonesian ? "Koneksi jaringan tidak stabil" : "Network connection is unstable"));
    }
    {
      auto inputs = sessionInputs();
      inputs.deviceName = "Living room TV";
      // Giving host settings turns the view round: its title says "Streaming to" instead of
      // "Receiving from", and the metrics take the place of the video.
      inputs.hostSettings = ZYLHostSettingsPresentation("720p · 30 FPS", indonesian ? "Audio perangkat" : "Device audio",
                                                        indonesian ? "Seimbang" : "Balanced");
      ZYLStreamingSessionView view(inputs);
      shoot(view, "session-host-settings");
      EXPECT_TRUE(shows(view, "zyl.streaming.metrics"));
      EXPECT_FALSE(shows(view, "zyl.streaming.video"));
      const auto texts = shownTexts(view);
      EXPECT_TRUE(texts.contains(indonesian ? "Streaming ke Living room TV" : "Streaming to Living room TV"));
      EXPECT_TRUE(texts.contains(indonesian ? "Resolusi" : "Resolution"));
      EXPECT_TRUE(texts.contains(indonesian ? "Respons" : "Response"));
      EXPECT_TRUE(texts.contains(indonesian ? "Hentikan" : "Stop"));
    }
  }
  // No button was pressed in any state, so neither stop nor dismiss may have been recorded by
  // building, showing or destroying the views.
  EXPECT_TRUE(events_.empty());
}

TEST_F(ScreenShots, TheLaunchSheetWithAndWithoutSteam) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    for (const bool steam : {true, false}) {
      // The three callbacks are empty, which is enough because the sheet is shown and read but
      // nothing in it is pressed.
      ZYLLaunchModeSheet sheet(test::host("Studio PC", steam), {}, {}, {});
      shoot(sheet, steam ? "launch-steam" : "launch-no-steam");
      const auto texts = shownTexts(sheet);
      EXPECT_TRUE(texts.contains("Studio PC"));
      // Accepts the heading in capitals or in normal case, so the check does not depend on whether
      // the label stores its text already capitalised.
      EXPECT_TRUE(texts.contains(indonesian ? "MODE PELUNCURAN" : "LAUNCH MODE") ||
                  texts.contains(indonesian ? "Mode peluncuran" : "Launch mode"));
      EXPECT_TRUE(texts.contains(indonesian ? "Streaming desktop" : "Desktop streaming"));
      EXPECT_TRUE(texts.contains(indonesian ? "Batal" : "Cancel"));
      // The Steam row is shown in both cases; without Steam its note changes and it can no longer
      // be used.
      const char* note = steam ? (indonesian ? "Jelajahi game yang dilaporkan Host ini" : "Browse games reported by this Host")
                               : (indonesian ? "Tidak dilaporkan oleh Host ini" : "Not reported by this Host");
      EXPECT_TRUE(texts.contains(note)) << note;
      EXPECT_TRUE(shows(sheet, "zyl.launch.desktop"));
      EXPECT_TRUE(shows(sheet, "zyl.launch.steam"));
      // With Steam, the widget and its row data must both be enabled. Without it, one of them
      // being off is enough.
      EXPECT_EQ(sheet.steamRow()->isEnabled() && sheet.steamRow()->row().enabled, steam);
    }
  }
}

TEST_F(ScreenShots, TheLibraryEmptyAndWithThreeTiles) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    {
      // A host that supports Steam but has an empty game list, so the message is about the games
      // and not about missing support.
      ZYLSteamLibraryView view(test::host("Studio PC", true), {}, {}, {});
      shoot(view, "library-empty");
      const auto texts = shownTexts(view);
      EXPECT_TRUE(texts.contains(indonesian ? "Tidak ada game yang dilaporkan" : "No games reported"));
      EXPECT_TRUE(texts.contains(indonesian ? "Cari ulang Studio PC setelah Steam Library tersedia."
                                            : "Refresh Studio PC after its Steam library becomes available."));
    }
    {
      // Three kinds of artwork: a valid PNG, none at all, and four bytes that are not an image.
      // The last must still give a tile with its title and not upset the grid.
      ZYLSteamLibraryView view(test::host("Studio PC", true),
                               {test::steamGame("570", "Dota 2", cover(QColor(190, 40, 40))),
                                test::steamGame("620", "Portal 2"),
                                test::steamGame("730", "Counter-Strike 2", std::vector<std::uint8_t>{0, 1, 2, 3})},
                               {}, {});
      shoot(view, "library-three");
      const auto texts = shownTexts(view);
      EXPECT_TRUE(texts.contains(indonesian ? "Game Steam terpasang" : "Installed Steam games"));
      EXPECT_TRUE(texts.contains("Dota 2"));
      EXPECT_TRUE(texts.contains("Counter-Strike 2"));
      EXPECT_TRUE(shows(view, "zyl.steam.grid"));
      // findChildren() searches the whole tree and counts hidden widgets too, so this is the
      // number of tiles built, one per game, even if some lie outside the visible area.
      EXPECT_EQ(view.findChildren<QWidget*>("zyl.steam.tile").size(), 3);
      EXPECT_EQ(view.findChildren<QWidget*>("zyl.steam.placeholder").size(), 1);
    }
  }
}

}  // namespace
}  // namespace zyl::ui
