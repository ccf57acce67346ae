/*
 * Checks the client's small widgets and images by their pixels, sizes and accessible names, and
 * saves screenshots of several. Widgets are shown at a fixed size and grabbed, then colours are
 * sampled at points worked out from the layout. page() hands the content to a root that owns it,
 * so a widget on the stack has to be detached before the root goes. The BundledAssets tests point
 * ZYL_BUNDLE_ROOT at a temporary folder and write their own files there.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSvgRenderer>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/look/bundled_asset.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/code_boxes.hpp"
#include "stream-ui/look/logo.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/role_selector.hpp"
#include "stream-ui/look/setting_metric.hpp"
#include "stream-ui/look/status_pill.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::ui {
namespace {

using test::near;
using test::pixelAt;

class Components : public test::LookFixture {
 protected:
  void english() { language(false); }
  void indonesian() { language(true); }
  static std::unique_ptr<QWidget> page(QWidget* content) { return test::darkPage(content, 20); }
};

TEST_F(Components, StatusPillNeverGrowsTallerAndElidesALongText) {
  // Far wider than the 240 offered below, so the text has to be cut.
  const std::string longLabel(300, 'W');
  for (const bool compact : {true, false}) {
    ZYLStatusPill pill(ZYLReceiverState::ready, longLabel, compact);
    // 200 is more height than the pill takes, so its fixed height has to hold.
    const QImage shot = test::showAndGrab(pill, QSize(240, 200));
    EXPECT_EQ(pill.height(), compact ? 30 : 50);
    EXPECT_NE(pill.shownText(), QString::fromStdString(longLabel));
    // 0x2026 is the one-character ellipsis that elidedText() puts at the cut.
    EXPECT_TRUE(pill.shownText().endsWith(QChar(0x2026))) << pill.shownText().toStdString();
    // The dot is drawn in the ready colour.
    const qreal dotCentre = compact ? 12 + 4 : 20 + 9;
    // The dot's centre is the padding plus half the dot: x is 16 when compact and 29 when large,
    // at half the pill's height.
    EXPECT_TRUE(near(pixelAt(shot, {dotCentre, pill.height() / 2.0}), qtColor(ZYLDesign::ready), 8));
  }
}

TEST_F(Components, StatusPillScreenshots) {
  for (const bool indonesianText : {false, true}) {
    // Set on the second pass and not set back inside the loop, so the false pass has to come
    // first.
    if (indonesianText) indonesian();
    for (const bool compact : {true, false}) {
      auto* row = new QWidget;
      auto* layout = new QHBoxLayout(row);
      // Ready in its green, every other state in gold.
      const std::pair<ZYLReceiverState, ZYLColor> states[] = {{ZYLReceiverState::starting, ZYLDesign::gold},
                                                              {ZYLReceiverState::ready, ZYLDesign::ready},
                                                              {ZYLReceiverState::error, ZYLDesign::gold}};
      // Filled in the order of states, since the last loop matches the two by index.
      std::vector<ZYLStatusPill*> pills;
      for (const auto& [state, colour] : states) {
        pills.push_back(new ZYLStatusPill(state, std::nullopt, compact));
        layout->addWidget(pills.back());
      }
      // Takes the spare width, so the pills stay together at their own widths.
      layout->addStretch();
      auto root = page(row);
      const QImage shot = test::showAndGrab(*root, QSize(compact ? 700 : 1500, compact ? 90 : 110));
      EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, std::string("status-pill-") +
                                                                     (compact ? "compact" : "large") + suffix()));
      // Each pill's dot is drawn in its state's colour.
      for (std::size_t i = 0; i < pills.size(); ++i) {
        EXPECT_TRUE(near(pixelAt(shot, test::dotCentreIn(*root, *pills[i])), qtColor(states[i].second), 8))
            << "pill " << i << (compact ? " compact" : " large");
      }
    }
  }
}

TEST_F(Components, CodeBoxesShareTheRowWidth) {
  ZYLCodeBoxes normal("AB", false);
  test::showAndGrab(normal, QSize(400, 91));
  // Two characters still get the tiles of a four-tile row: (400 - 3 * 12) / 4 = 91.
  for (const auto& tile : normal.tileRects()) EXPECT_EQ(tile.size(), QSizeF(91, 91));
  // The second tile starts after one tile and one gap of 12, at 103.
  EXPECT_EQ(normal.tileRects()[1].left(), 91 + 12);
  EXPECT_EQ(normal.accessibleName(), "Device code: AB");
  EXPECT_TRUE(normal.findChildren<QWidget*>().isEmpty());

  ZYLCodeBoxes television("ABCD", true);
  test::showAndGrab(television, QSize(901, 125));
  for (const auto& tile : television.tileRects()) EXPECT_EQ(tile.height(), 125);
}

TEST_F(Components, CodeBoxesDrawInkTilesAndScreenshots) {
  for (const bool indonesianText : {false, true}) {
    if (indonesianText) indonesian();
    for (const bool television : {false, true}) {
      // The first letter is an e plus a combining acute accent: two code points for one visible
      // letter.
      auto* boxes = new ZYLCodeBoxes(television ? "e\u0301XY" : "K7QZ", television);
      auto root = page(boxes);
      // The sizes of the test above plus 20 on each side: 400 + 40 by 91 + 40, and 901 + 40 by 125
      // + 40.
      const QImage shot = test::showAndGrab(*root, television ? QSize(941, 165) : QSize(440, 131));
      // tileRects() is relative to the boxes and the grab to the page, hence the shift.
      const auto tile = boxes->tileRects()[0].translated(boxes->pos());
      EXPECT_TRUE(near(pixelAt(shot, tile.topLeft() + QPointF(tile.width() / 2, 4)), qtColor(ZYLDesign::ink), 3));
      // Takes what follows the first colon and space in the label, such as AB in "Device code:
      // AB", and puts ZYLCopy::deviceCode() before it, so no caption has to be spelled out here
      // for either language.
      EXPECT_EQ(boxes->accessibleName().toStdString(), ZYLCopy::deviceCode() + ": " + boxes->tiles().accessibleLabel.substr(
                                                           boxes->tiles().accessibleLabel.find(": ") + 2));
      EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR,
                                       std::string("code-boxes-") + (television ? "television" : "normal") + suffix()));
    }
  }
}

TEST_F(Components, LogoMarkPaintsOnlyTheTopLeftSquare) {
  // At 100 by 50 the mark may use only a 50 by 50 square: the samples at x 25 and 47 lie inside
  // it, those at 52, 75 and 99 outside.
  ZYLLogoMark mark;
  // Keeps Qt from filling the window with an opaque background first.
  mark.setAttribute(Qt::WA_TranslucentBackground);
  const QImage shot = test::showAndGrab(mark, QSize(100, 50));
  // The gradient's dark end at the square's right side, nothing beyond it.
  EXPECT_GT(pixelAt(shot, {25, 48}).alpha(), 200);
  EXPECT_GT(pixelAt(shot, {47, 25}).alpha(), 200);
  const QColor background = mark.palette().color(QPalette::Window);
  for (const QPointF outside : {QPointF(52, 25), QPointF(75, 10), QPointF(99, 49)}) {
    const QColor colour = pixelAt(shot, outside);
    // An unpainted pixel may be clear or hold the window's background; both count as empty.
    EXPECT_TRUE(colour.alpha() == 0 || near(colour, background)) << outside.x();
  }
  auto* accessible = QAccessible::queryAccessibleInterface(&mark);
  ASSERT_NE(accessible, nullptr);
  // The mark reports itself invisible to assistive tools although it is on screen.
  EXPECT_TRUE(accessible->state().invisible);
  // The frame is gold.
  EXPECT_TRUE(near(pixelAt(shot, QPointF(60, 38.5) * 50 / 77), qtColor(ZYLDesign::gold), 10));
}

TEST_F(Components, LogoIsOneAccessibleElementInBothForms) {
  for (const bool compact : {true, false}) {
    ZYLLogo logo(compact);
    auto root = page(&logo);
    const QImage shot = test::showAndGrab(*root, QSize(400, 100));
    EXPECT_EQ(logo.markSide(), compact ? 38 : 52);
    EXPECT_GE(logo.height(), logo.markSide());
    EXPECT_EQ(logo.accessibleName(), "ZYL Stream");
    // With no child widgets and no accessible children, a screen reader meets one element, not a
    // mark and separate texts.
    EXPECT_TRUE(logo.findChildren<QWidget*>().isEmpty());
    auto* accessible = QAccessible::queryAccessibleInterface(&logo);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_EQ(accessible->text(QAccessible::Name), "ZYL Stream");
    // The logo is on the stack and the root is destroyed first, so the logo has to leave it; the
    // root would otherwise delete it as a child.
    root->layout()->removeWidget(&logo);
    logo.setParent(nullptr);
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, std::string("logo-") + (compact ? "compact" : "full")));
  }
}

TEST_F(Components, RoleSelectorShowsTheBindingAndWritesEveryClick) {
  ZYLUIRole role = ZYLUIRole::host;
  std::vector<ZYLUIRole> writes;
  // The binding: the first function reads the role, the second records the write and then changes
  // what the first returns.
  ZYLRoleSelector selector({[&] { return role; }, [&](ZYLUIRole value) {
                              writes.push_back(value);
                              role = value;
                            }});
  auto root = page(&selector);
  const QImage shot = test::showAndGrab(*root, QSize(420, 100));
  // The cast gives null for an object that is not a button, which the assertions below catch.
  auto* host = qobject_cast<QAbstractButton*>(test::findByObjectName(*root, "zyl.role.host"));
  auto* player = qobject_cast<QAbstractButton*>(test::findByObjectName(*root, "zyl.role.player"));
  ASSERT_NE(host, nullptr);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(host->isChecked());
  EXPECT_FALSE(player->isChecked());
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(host)->state().checked);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(player)->state().checked);
  // 6 in from the right edge at half height, in the selector's coordinates; the selector's own
  // position is added when sampling.
  const QPointF inHost = host->geometry().topLeft() + QPointF(host->width() - 6, host->height() / 2.0);
  const QPointF inPlayer = player->geometry().topLeft() + QPointF(player->width() - 6, player->height() / 2.0);
  EXPECT_TRUE(near(pixelAt(shot, selector.pos() + inHost), qtColor(ZYLDesign::gold)));
  EXPECT_TRUE(near(pixelAt(shot, selector.pos() + inPlayer), qtColor(ZYLDesign::backgroundEnd)));

  QTest::mouseClick(host, Qt::LeftButton);
  // The host was already chosen, and the click still writes.
  EXPECT_EQ(writes, std::vector<ZYLUIRole>{ZYLUIRole::host});
  EXPECT_TRUE(host->isChecked());
  QTest::mouseClick(player, Qt::LeftButton);
  EXPECT_EQ(writes, (std::vector<ZYLUIRole>{ZYLUIRole::host, ZYLUIRole::player}));
  EXPECT_TRUE(player->isChecked());
  // Choosing one segment has to clear the other.
  EXPECT_FALSE(host->isChecked());
  // Taken out before the root is destroyed, because the selector is on the stack.
  root->layout()->removeWidget(&selector);
  selector.setParent(nullptr);
}

TEST_F(Components, RoleSegmentGrowsForTwoDetailLinesAndCutsTheThird) {
  indonesian();
  ZYLRoleSegment segment = roleSegments(ZYLUIRole::player)[0];
  // Long enough to need a third line at width 150.
  segment.detail = "Terima stream dari komputer lain di jaringan yang sama tanpa kabel dan tanpa akun";
  ZYLRoleSegmentButton button(segment, nullptr);
  const auto lines = button.detailLines(150);
  ASSERT_EQ(lines.size(), 2);
  // The ellipsis on the second line stands for the text that did not fit.
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
  // 44 is the height with one detail line, as the last check shows; two lines need more.
  EXPECT_GT(button.heightForWidth(150), 44);
  segment.detail = "Terima";
  // The same button is reused, so the new text has to replace both its lines and its height.
  button.setSegment(segment);
  EXPECT_EQ(button.detailLines(150).size(), 1);
  EXPECT_EQ(button.heightForWidth(150), 44);
}

TEST_F(Components, RoleSelectorScreenshots) {
  for (const bool indonesianText : {false, true}) {
    if (indonesianText) indonesian();
    // Declared before the root, so it outlives the selector whose functions refer to it.
    ZYLUIRole role = ZYLUIRole::player;
    auto* selector = new ZYLRoleSelector({[&] { return role; }, [&](ZYLUIRole value) { role = value; }});
    auto root = page(selector);
    const QImage shot = test::showAndGrab(*root, QSize(420, 100));
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "role-selector" + suffix()));
    // The chosen segment (the player's) is filled; the other one is not.
    const auto* chosen = selector->segment(0);
    const auto* other = selector->segment(1);
    // Stops here if there is no fill, since the next line reads it.
    ASSERT_TRUE(chosen->segment().background.has_value());
    const auto fill = qtColor(*chosen->segment().background);
    // Gives a point 3 in from the segment's right edge, at half its height, in the page's
    // coordinates.
    const auto edgeOf = [&](const QWidget* segment) {
      const QRect place = test::placeIn(*root, *segment);
      return QPointF(place.right() - 3, place.center().y());
    };
    EXPECT_TRUE(near(pixelAt(shot, edgeOf(chosen)), fill, 8));
    EXPECT_FALSE(near(pixelAt(shot, edgeOf(other)), fill, 8));
  }
}

TEST_F(Components, AnEnvironmentChangeReappliesTheSubtree) {
  QWidget root;
  auto* pill = new ZYLStatusPill(ZYLReceiverState::ready, std::nullopt, false, &root);
  auto* metric = new ZYLSettingMetric("cpu", "Decoder", "HEVC", &root);
  EXPECT_EQ(pill->look().font.size, 22);
  // The checks below follow without running the event loop, so both children have to be updated
  // within this call.
  setClientEnvironment(&root, {ZYLTextSize::accessibility3, false});
  // Sizes grow by 40 / 17: 22 becomes about 51.8 here, and the metric's 16 rounds to 38.
  EXPECT_DOUBLE_EQ(pill->look().font.size, 22 * 40.0 / 17);
  // Larger text leaves the pill's height alone.
  EXPECT_EQ(pill->height(), 50);
  EXPECT_EQ(metric->value()->font().pixelSize(), qRound(16 * 40.0 / 17));
}

TEST_F(Components, SettingMetricWrapsAndKeepsTheIconColumn) {
  auto* metric = new ZYLSettingMetric("speaker.wave.2", "Audio",
                                      "Device audio, routed through the host's speakers and never the phone's");
  auto root = page(metric);
  const QImage shot = test::showAndGrab(*root, QSize(320, 160));
  // The icon keeps its 30 even though the long value competes for the width.
  EXPECT_EQ(metric->icon()->width(), 30);
  // Taller than one line of its font, so the value did wrap.
  EXPECT_GT(metric->value()->height(), QFontMetrics(metric->value()->font()).height());
  EXPECT_EQ(metric->value()->palette().color(QPalette::WindowText), qtColor(ZYLDesign::mist));
  EXPECT_EQ(metric->caption()->font().pixelSize(), 20);
  EXPECT_EQ(metric->value()->font().pixelSize(), 16);
  EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "setting-metric"));
}

// Gives each test a bundle of its own with an empty image folder, so an image is found there only
// if the test wrote it.
class BundledAssets : public Components {
 protected:
  void SetUp() override {
    Components::SetUp();
    std::filesystem::create_directories(folder());
  }
  std::filesystem::path folder() const { return root_.path() / "share" / "zyl-stream" / "Client"; }
  static bool isPhoto(const QImage& image) {
    const QImage photo = ZYLSymbolImage("photo", 128, Qt::white);
    // Both go to one format first, because QImage counts images of different formats as unequal.
    return image.convertToFormat(QImage::Format_ARGB32) == photo.convertToFormat(QImage::Format_ARGB32);
  }

 private:
  // Declared before bundle_, whose initialiser reads its path.
  zyl::test::TempFolder root_;
  zyl::test::ScopedEnvironment bundle_{"ZYL_BUNDLE_ROOT", root_.path().string()};
};

TEST_F(BundledAssets, ARealImageGivesItsPixels) {
  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(QColor(200, 10, 20));
  ASSERT_TRUE(red.save(QString::fromStdString((folder() / "tv_linux.png").string()), "PNG"));
  const QImage image = ZYLBundledAsset::image("tv_linux");
  EXPECT_EQ(image.size(), QSize(4, 4));
  // PNG is lossless, so the colour has to match exactly.
  EXPECT_EQ(image.pixelColor(1, 1), QColor(200, 10, 20));
}

TEST_F(BundledAssets, EveryFailureGivesThePhotoSymbol) {
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // image is asked for.
  std::ofstream(folder() / "tv_apple.png") << "not an image";
  // One folder up from the images, where ../x leads.
  std::ofstream(folder().parent_path() / "x.png") << "outside";
  EXPECT_TRUE(isPhoto(ZYLBundledAsset::image("tv_apple")));
  EXPECT_TRUE(isPhoto(ZYLBundledAsset::image("no_such_image")));
  EXPECT_TRUE(isPhoto(ZYLBundledAsset::image("../x")));
  EXPECT_TRUE(isPhoto(ZYLBundledAsset::image("")));
}

TEST_F(BundledAssets, AFileCreatedLaterIsFoundByTheNextCall) {
  // This miss must not be remembered, or the file written next would stay unseen.
  EXPECT_TRUE(isPhoto(ZYLBundledAsset::image("tv_later")));
  QImage blue(2, 2, QImage::Format_ARGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(QString::fromStdString((folder() / "tv_later.png").string()), "PNG"));
  EXPECT_EQ(ZYLBundledAsset::image("tv_later").pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(Components, TheBuiltImagesDecode) {
  // Points away from any bundle, so the images have to come from elsewhere.
  const zyl::test::ScopedEnvironment bundle("ZYL_BUNDLE_ROOT", "/nonexistent");
  for (const auto* name : {"tv_windows", "tv_apple", "tv_linux", "tv_android", "tv_steam"}) {
    const QImage image = ZYLBundledAsset::image(name);
    EXPECT_EQ(image.size(), QSize(128, 128)) << name;
    // Halfway across and near the top; a fully transparent image of the right size fails here.
    EXPECT_GT(image.pixelColor(64, 20).alpha(), 0) << name;
  }
}

TEST_F(Components, EveryMappedSymbolResolvesToAnInstalledIcon) {
  if (!std::filesystem::exists(ZYL_LUCIDE_ICON_FOLDER)) {
    GTEST_SKIP() << "the icon package is not installed (run scripts/install-deps.sh)";
  }
  for (const auto& symbol : clientSymbolFiles()) {
    const auto path = clientSymbolPath(symbol.name);
    EXPECT_FALSE(path.empty()) << symbol.name;
    EXPECT_TRUE(QSvgRenderer(QString::fromStdString(path.string())).isValid()) << symbol.name;
  }
  const QImage unknown = ZYLSymbolImage("no.such.symbol", 24, Qt::white);
  // An unknown name keeps the size asked for, so a layout does not shift, and is clear in the
  // middle.
  EXPECT_EQ(unknown.size(), QSize(24, 24));
  EXPECT_EQ(unknown.pixelColor(12, 12).alpha(), 0);
  const QImage gold = ZYLSymbolImage("play.fill", 24, qtColor(ZYLDesign::gold));
  bool drawn = false;
  for (int y = 0; y < 24 && !drawn; ++y) {
    for (int x = 0; x < 24 && !drawn; ++x) {
      const QColor c = gold.pixelColor(x, y);
      // One fully opaque pixel near the tint is enough; blended edge pixels have less alpha and
      // are passed over.
      drawn = c.alpha() == 255 && near(c, qtColor(ZYLDesign::gold));
    }
  }
  EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace zyl::ui
