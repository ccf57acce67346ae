/*
 * Tests the sheet that offers the desktop or a Steam library, and the library's grid of game
 * tiles. The fixture writes launches and dismissals into one list, events_, so their order can be
 * checked, and puts the ids of games asking for artwork into artwork_. Some tests go through the
 * whole sheet, others open the library view alone. Since tiles ask for artwork when they appear,
 * each test shows the widget and settles before it looks at the lists.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/screens/artwork_image.hpp"
#include "stream-ui/screens/launch_mode_sheet.hpp"
#include "stream-ui/screens/screen_sheet.hpp"
#include "stream-ui/screens/steam_game_tile.hpp"
#include "stream-ui/screens/steam_library_view.hpp"
#include "stream-ui/screens/tests/screens_fixture.hpp"
#include "stream-ui/settings/empty_state.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/settings_page_view.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

std::vector<std::uint8_t> pngOf(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(200, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

// One game for each state of a tile: 570 has a cover that decodes, 620 has no artwork and a title
// too long for two lines, and 730 has bytes that are no picture. Tests rely on this order when
// they index the tiles.
std::vector<ZYLSteamGamePresentation> threeGames() {
  return {test::steamGame("570", "Dota 2", pngOf({184, 69})),
          test::steamGame("620", "A game whose title runs on far longer than two lines of a tile can hold at all"),
          test::steamGame("730", "Broken cover", std::vector<std::uint8_t>{1, 2, 3, 4})};
}

class LaunchAndLibrary : public test::ScreensFixture {
 protected:
  // Replaces any earlier sheet, so the returned reference is valid until the next call.
  ZYLLaunchModeSheet& sheet(bool supportsSteam, std::vector<ZYLSteamGamePresentation> games = threeGames()) {
    sheet_ = std::make_unique<ZYLLaunchModeSheet>(
        test::host("Studio PC", supportsSteam), std::move(games),
        [this](const ZYLSteamGamePresentation& game) { artwork_.push_back(game.id()); },
        [this](ZYLLaunchMode mode, const std::optional<ZYLSteamGamePresentation>& game) {
          // Written as the word launch, the raw value of the mode and the game's id, or none for
          // the desktop, as in "launch Steam Library 620".
          events_.push_back(std::string("launch ") + std::string(mode.rawValue()) + " " + (game ? game->id() : "none"));
        });
    sheet_->setDismiss(dismissal());
    test::showAndGrab(*sheet_, {430, 780});
    settle();
    return *sheet_;
  }
  // Opens the library without the sheet around it. Its launch callback gets no mode, so entries
  // here read "launch" and the id only.
  ZYLSteamLibraryView& library(std::vector<ZYLSteamGamePresentation> games, QSize size = {430, 780}) {
    library_ = std::make_unique<ZYLSteamLibraryView>(
        test::host("Studio PC", true), std::move(games),
        [this](const ZYLSteamGamePresentation& game) { artwork_.push_back(game.id()); },
        [this](const ZYLSteamGamePresentation& game) { events_.push_back("launch " + game.id()); });
    test::showAndGrab(*library_, size);
    settle();
    return *library_;
  }

  std::unique_ptr<ZYLLaunchModeSheet> sheet_;
  std::unique_ptr<ZYLSteamLibraryView> library_;
  std::vector<std::string> artwork_;
};

TEST_F(LaunchAndLibrary, TheDesktopRowLaunchesTheDesktopOnceThenCloses) {
  auto& launch = sheet(true);
  EXPECT_EQ(launch.page()->titleLabel()->text().toStdString(), "Studio PC");
  ASSERT_NE(launch.desktopRow(), nullptr);
  QTest::mouseClick(launch.desktopRow(), Qt::LeftButton);
  EXPECT_EQ(events_, (std::vector<std::string>{"launch Desktop streaming none", "dismiss"}));
  // The library was not opened, so no tile existed to ask.
  EXPECT_TRUE(artwork_.empty());
}

TEST_F(LaunchAndLibrary, CancelCallsNothing) {
  auto& launch = sheet(true);
  QTest::mouseClick(launch.cancelButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(events_, (std::vector<std::string>{"dismiss"}));
  EXPECT_TRUE(artwork_.empty());
}

TEST_F(LaunchAndLibrary, AGameTileLaunchesItOnceAndClosesTheWholeSheet) {
  auto& launch = sheet(true);
  ASSERT_NE(launch.steamRow(), nullptr);
  EXPECT_EQ(launch.steamRow()->noteLabel()->text().toStdString(), "Browse games reported by this Host");
  QTest::mouseClick(launch.steamRow(), Qt::LeftButton);
  settle();
  ASSERT_NE(launch.library(), nullptr);
  EXPECT_EQ(launch.stack()->depth(), 2);
  ASSERT_NE(launch.library()->grid(), nullptr);
  const auto tiles = launch.library()->grid()->tiles();
  ASSERT_EQ(tiles.size(), 3u);
  // Taken before the tap, so that the later comparison shows whether the tap itself asked for
  // more.
  const auto requested = artwork_.size();
  EXPECT_EQ(requested, 3u) << "each tile in view asks once";
  QTest::mouseClick(tiles[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(events_, (std::vector<std::string>{"launch Steam Library 620", "dismiss"}));
  EXPECT_EQ(artwork_.size(), requested) << "a tap asks for no artwork";
}

TEST_F(LaunchAndLibrary, BackFromTheLibraryReturnsToTheSheetWithoutLaunching) {
  auto& launch = sheet(true);
  QTest::mouseClick(launch.steamRow(), Qt::LeftButton);
  settle();
  ASSERT_EQ(launch.stack()->depth(), 2);
  QTest::mouseClick(launch.stack()->backButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(launch.stack()->depth(), 1);
  EXPECT_TRUE(events_.empty());
  // And the library opens again.
  QTest::mouseClick(launch.steamRow(), Qt::LeftButton);
  settle();
  EXPECT_EQ(launch.stack()->depth(), 2);
}

// In its window-modal dialog, as a root screen presents it: a launch and
// Cancel each close the dialog.
TEST_F(LaunchAndLibrary, TheDialogAroundTheSheetClosesOnItsDismissal) {
  QWidget root;
  test::showAndGrab(root, {800, 900});
  for (const bool cancel : {false, true}) {
    // Handed to present and not deleted here; the check at the end of the round is that the dialog
    // disappears by itself. The artwork callback is left empty, which is enough because the
    // library is not opened.
    auto* view = new ZYLLaunchModeSheet(test::host("Studio PC", true), threeGames(), {},
                                        [this](ZYLLaunchMode mode, const std::optional<ZYLSteamGamePresentation>&) {
                                          events_.push_back(std::string(mode.rawValue()));
                                        });
    QPointer<ZYLScreenSheet> dialog = ZYLScreenSheet::present(&root, view);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.data(), 30000));
    // The lambda below refers to this local, so the dialog must be gone before the round ends,
    // which the last check of the loop confirms.
    bool finished = false;
    QObject::connect(dialog.data(), &QDialog::finished, [&finished] { finished = true; });
    QTest::mouseClick(cancel ? view->cancelButton() : static_cast<QWidget*>(view->desktopRow()), Qt::LeftButton);
    settle();
    EXPECT_TRUE(finished) << (cancel ? "cancel" : "desktop");
    // Settling may already have destroyed the dialog. If it is still there, it must at least be
    // hidden.
    if (dialog) {
      EXPECT_FALSE(dialog->isVisible());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "the dialog goes with its closing";
  }
  // The first round clicks the desktop row and the second Cancel, so only one launch is recorded
  // for the two.
  EXPECT_EQ(events_, (std::vector<std::string>{"Desktop streaming"}));
}

TEST_F(LaunchAndLibrary, WithoutSteamTheRowNeverOpensAndIsDrawnAtHalf) {
  auto& launch = sheet(false);
  auto* row = launch.steamRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->noteLabel()->text().toStdString(), "Not reported by this Host");
  // The row is drawn faded but stays in place, and the click below checks that it does not open
  // the library either.
  EXPECT_DOUBLE_EQ(row->shownOpacity(), 0.5);
  QTest::mouseClick(row, Qt::LeftButton);
  settle();
  EXPECT_EQ(launch.library(), nullptr);
  EXPECT_EQ(launch.stack()->depth(), 1);
  EXPECT_TRUE(events_.empty());
}

TEST_F(LaunchAndLibrary, AnEmptyLibraryNamesTheHostAndAsksForNothing) {
  auto& view = library({});
  ASSERT_EQ(view.page()->blockWidgets().size(), 1u);
  auto* empty = dynamic_cast<ZYLEmptyState*>(view.page()->blockWidgets().front());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->titleLabel()->text().toStdString(), "No games reported");
  EXPECT_EQ(empty->messageLabel()->text().toStdString(), "Refresh Studio PC after its Steam library becomes available.");
  EXPECT_TRUE(artwork_.empty());
}

TEST_F(LaunchAndLibrary, ATileAsksOncePerAppearanceOrIdChange) {
  auto games = threeGames();
  auto& view = library(games);
  EXPECT_EQ(artwork_, (std::vector<std::string>{"570", "620", "730"}));

  // The artwork arrives: the same ids, no new request.
  games[1] = test::steamGame("620", games[1].title(), pngOf({32, 32}));
  view.apply(test::host("Studio PC", true), games);
  settle();
  EXPECT_EQ(artwork_.size(), 3u);
  ASSERT_NE(view.grid()->tiles()[1]->artwork(), nullptr);
  EXPECT_TRUE(view.grid()->tiles()[1]->artwork()->decoded());

  // Another game in the first place: one request, for it.
  games[0] = test::steamGame("440", "Team game");
  view.apply(test::host("Studio PC", true), games);
  settle();
  EXPECT_EQ(artwork_, (std::vector<std::string>{"570", "620", "730", "440"}));

  // Off screen and back: each tile asks again.
  view.hide();
  settle();
  view.show();
  settle();
  // Four requests so far, plus one from each of the three tiles on the second appearance.
  EXPECT_EQ(artwork_.size(), 7u);
}

TEST_F(LaunchAndLibrary, OnlyRowsInViewAreBuiltAndAsk) {
  std::vector<ZYLSteamGamePresentation> many;
  for (int index = 0; index < 200; ++index) many.push_back(test::steamGame(std::to_string(1000 + index), "Game"));
  auto& view = library(many, {430, 600});
  const auto built = view.grid()->tiles().size();
  EXPECT_LT(built, 30u) << "a long library is not built at once";
  // At most one request for each tile built; tiles built outside the view may not have asked yet.
  EXPECT_LT(artwork_.size(), built + 1);
  EXPECT_GT(artwork_.size(), 0u);
  const auto asked = artwork_.size();
  auto* bar = view.page()->scrollArea()->verticalScrollBar();
  // Jumping to the end brings new rows into view, which must be built and must ask in their turn.
  bar->setValue(bar->maximum());
  settle();
  EXPECT_GT(view.grid()->tiles().size(), built);
  EXPECT_GT(artwork_.size(), asked);
}

TEST_F(LaunchAndLibrary, UndecodableArtworkShowsNoPictureAndTheTileKeepsItsSize) {
  auto& view = library(threeGames());
  const auto& tiles = view.grid()->tiles();
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_NE(tiles[0]->artwork(), nullptr);
  EXPECT_TRUE(tiles[0]->artwork()->isVisible());
  EXPECT_EQ(tiles[0]->artwork()->height(), ZYLSteamArtworkImage::kHeight);
  // No artwork bytes means no picture widget at all, and the placeholder takes its place. Bytes
  // that do not decode, as in the third tile, leave a hidden picture widget and no placeholder.
  EXPECT_EQ(tiles[1]->artwork(), nullptr);
  ASSERT_NE(tiles[1]->placeholder(), nullptr);
  EXPECT_EQ(tiles[1]->placeholder()->size(), QSize(36, 36));
  ASSERT_NE(tiles[2]->artwork(), nullptr);
  EXPECT_FALSE(tiles[2]->artwork()->isVisible());
  EXPECT_EQ(tiles[2]->placeholder(), nullptr) << "neither artwork nor placeholder";
  EXPECT_GE(tiles[2]->height(), ZYLSteamGameTile::kMinimumHeight);
  for (const auto* tile : tiles) {
    EXPECT_LE(tile->geometry().bottom(), view.grid()->height()) << "every row lies inside the grid";
    // The title may use the tile's whole width less the padding on both sides; a narrower label
    // would wrap or cut titles too early.
    EXPECT_GE(tile->titleLabel()->width(), tile->width() - 2 * ZYLSteamGameTile::kPadding) << "titles take the width";
  }
  EXPECT_TRUE(tiles[2]->titleLabel()->isVisible());
  // The limit is measured from the label's own font, so it holds whatever font the platform picks.
  const int twoLines = QFontMetrics(tiles[1]->titleLabel()->font()).lineSpacing() * 2;
  EXPECT_LE(tiles[1]->titleLabel()->height(), twoLines) << "the long title is cut to two lines";
}

}  // namespace
}  // namespace zyl::ui
