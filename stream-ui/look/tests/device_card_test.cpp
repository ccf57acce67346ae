/*
 * Puts device cards and section headers on a dark page, shows them in a window and compares
 * geometry, texts, click results and grabbed pixels with expected values. Apart from the
 * stacking-width test, which only asks unshown headers for their sizes, the tests hand a new
 * widget to page(), then call showAndGrab before reading sizes or clicking, because the layout
 * sets the real geometry only then. The page becomes the widget's parent, so the root pointer has
 * to stay in scope for as long as the raw widget pointer is used. The fixture begins in English,
 * and tests that need Indonesian switch it themselves.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/look/device_card.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/section_header.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

using test::near;
using test::pixelAt;

class CardsAndHeader : public test::LookFixture {
 protected:
  // The id, the address and the two trailing flags are fixed, so cases differ only in state, name
  // and platform. The accessible-name check relies on this address, and the badge checks expect
  // two badges from these flags.
  static ZYLDevicePresentation device(ZYLDeviceState state, std::string name = "Studio PC",
                                      ZYLDevicePlatform platform = ZYLDevicePlatform::windows) {
    return {"desk-1", std::move(name), "192.168.1.20", platform, state, true, true};
  }
  // A dark page, as the client's screens put the card on.
  static std::unique_ptr<QWidget> page(QWidget* content) { return test::darkPage(content, 10, true); }
};

TEST_F(CardsAndHeader, OnlyAnOnlineCardActsOnAClick) {
  const struct {
    ZYLDeviceState state;
    int calls;
  } cases[] = {{ZYLDeviceState::online, 1},
               {ZYLDeviceState::busy, 0},
               {ZYLDeviceState::offline, 0},
               {ZYLDeviceState::connecting, 0}};
  for (const auto& entry : cases) {
    // Shadows the table's expected count and starts at zero for each state, so a call from one
    // case cannot leak into the next.
    int calls = 0;
    auto* card = new ZYLDeviceCard(device(entry.state), false, [&] { ++calls; });
    auto root = page(card);
    test::showAndGrab(*root, QSize(420, 100));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
    EXPECT_EQ(calls, entry.calls) << static_cast<int>(entry.state);
    // The enabled flag has to agree with the click result: of the four states only online gives an
    // enabled card.
    EXPECT_EQ(card->isEnabled(), entry.calls == 1);
  }
}

TEST_F(CardsAndHeader, ALongNameIsElidedAndTheCardKeepsItsHeight) {
  // 300 wide letters cannot fit the 400 pixels left between the page's margins, so elision is
  // certain.
  const std::string name(300, 'N');
  auto* card = new ZYLDeviceCard(device(ZYLDeviceState::online, name), true, nullptr);
  auto root = page(card);
  test::showAndGrab(*root, QSize(420, 120));
  const auto geometry = card->geometryAt(card->size());
  EXPECT_EQ(geometry.surface.height(), 67);
  // The widget is taller than its surface by one ring margin above and one below, which leaves
  // room for the selection ring outside the 67-pixel surface.
  EXPECT_EQ(card->height(), 67 + 2 * ZYLDeviceCard::kRingMargin);
  EXPECT_TRUE(card->shownName().endsWith(QChar(0x2026))) << card->shownName().toStdString();
  // The badges and the check mark stay inside the card.
  ASSERT_EQ(geometry.badges.size(), 2U);
  EXPECT_LE(geometry.badges.back().right(), geometry.mark.left());
  EXPECT_LE(geometry.mark.right(), geometry.surface.right() - 10);
  // Only the painted name is shortened; the accessible name keeps all 300 letters and adds the
  // address.
  EXPECT_EQ(card->accessibleName().toStdString(), name + ", 192.168.1.20");
}

TEST_F(CardsAndHeader, BadgesFollowTheNameStoreMarkFirst) {
  auto* card = new ZYLDeviceCard(device(ZYLDeviceState::online), false, nullptr);
  auto root = page(card);
  test::showAndGrab(*root, QSize(420, 100));
  const auto geometry = card->geometryAt(card->size());
  ASSERT_EQ(geometry.badges.size(), 2U);
  // QRectF::right() is left plus width, without the off-by-one of QRect, so the 5-pixel gap can be
  // compared directly.
  EXPECT_DOUBLE_EQ(geometry.badges[0].left(), geometry.name.right() + 5);
  EXPECT_EQ(geometry.badges[0].size(), QSizeF(17, 17));
  EXPECT_DOUBLE_EQ(geometry.badges[1].left(), geometry.badges[0].right() + 5);
  EXPECT_EQ(card->look().badges[0].name, "tv_steam");
  EXPECT_EQ(card->look().badges[1].name, "gamecontroller");
  EXPECT_EQ(card->shownName(), "Studio PC");
}

TEST_F(CardsAndHeader, TileRingAndOpacityPixels) {
  const QColor blue(0x34, 0x78, 0xF6);
  const QColor gold = qtColor(ZYLDesign::gold);
  const QColor card = qtColor(ZYLDesign::card);
  const QColor background = qtColor(ZYLDesign::backgroundEnd);
  const struct {
    ZYLDeviceState state;
    bool selected;
    QColor tile;
    bool ring;
    double opacity;
  } cases[] = {
      {ZYLDeviceState::online, false, blue, false, 1},
      {ZYLDeviceState::online, true, gold, true, 1},
      {ZYLDeviceState::offline, false, blue, false, 0.58},
  };
  for (const auto& entry : cases) {
    auto* widget = new ZYLDeviceCard(device(entry.state, "Studio PC", ZYLDevicePlatform::unknown), entry.selected,
                                     nullptr);
    auto root = page(widget);
    const QImage shot = test::showAndGrab(*root, QSize(420, 100));
    const auto g = widget->geometryAt(widget->size());
    // The shot covers the whole page while geometryAt answers in card coordinates, so each sampled
    // point is shifted by the card's position.
    const QPointF origin = widget->pos();
    // Mixes two colours at the card's opacity. Nested as below, the card is laid on the page first
    // and the tile on that result, so at 0.58 the page keeps 0.42 * 0.42, about 0.18, of the
    // tile's colour. At 1 the upper colour comes back unchanged.
    const auto blend = [&](const QColor& over, const QColor& under) {
      const double a = entry.opacity;
      return QColor::fromRgbF(static_cast<float>(over.redF() * a + under.redF() * (1 - a)),
                              static_cast<float>(over.greenF() * a + under.greenF() * (1 - a)),
                              static_cast<float>(over.blueF() * a + under.blueF() * (1 - a)));
    };
    // A corner of the tile, clear of the symbol.
    EXPECT_TRUE(near(pixelAt(shot, origin + g.tile.topLeft() + QPointF(5, g.tile.height() / 2)),
                     blend(entry.tile, blend(card, background)), 4));
    // The middle of the bottom edge: the ring's outer half lies in the margin.
    const QPointF edge = origin + QPointF(g.surface.center().x(), g.surface.bottom() + 0.4);
    // Compares in both directions: gold must be found when the ring is expected and must be absent
    // otherwise. The wide tolerance allows for the blended pixels at the ring's edge.
    EXPECT_EQ(near(pixelAt(shot, edge), gold, 40), entry.ring) << pixelAt(shot, edge).name().toStdString();
  }
}

TEST_F(CardsAndHeader, ConnectingShowsTheSpinnerInsteadOfTheCheckMark) {
  language(true);
  auto* card = new ZYLDeviceCard(device(ZYLDeviceState::connecting), true, nullptr);
  auto root = page(card);
  test::showAndGrab(*root, QSize(420, 100));
  EXPECT_EQ(card->look().mark, ZYLDeviceCardMark::spinner);
  EXPECT_TRUE(card->spinner()->isVisible());
  EXPECT_EQ(card->shownState(), "Menghubungkan");
  // The same widget is updated in place and stays selected, so the change of state alone has to
  // swap the spinner for the check mark.
  card->setDevice(device(ZYLDeviceState::online), true);
  EXPECT_FALSE(card->spinner()->isVisible());
  EXPECT_EQ(card->look().mark, ZYLDeviceCardMark::checkmark);
}

TEST_F(CardsAndHeader, HeaderStacksWhenTheButtonDoesNotFitAndIndonesianSooner) {
  const std::string title = "ACTIVE DEVICES ON THE NETWORK";
  // This header has to be built before the language switch. Its button is measured after the
  // switch and must still have the shorter English width.
  ZYLSectionHeader english(title, false, nullptr);
  language(true);
  ZYLSectionHeader indonesian(title, false, nullptr);
  const int englishButton = english.refreshButton()->sizeHint().width();
  const int indonesianButton = indonesian.refreshButton()->sizeHint().width();
  ASSERT_GT(indonesianButton, englishButton);
  // The narrowest side-by-side width of the English header stacks the Indonesian one.
  int narrowest = 0;
  // Zero doubles as "not found yet": the scan ends at the first width that is not stacked, and the
  // assertion after it fails if none below 1000 qualifies.
  for (int width = 100; width < 1000 && narrowest == 0; ++width) {
    if (!english.stackedAt(width)) narrowest = width;
  }
  ASSERT_GT(narrowest, 0);
  EXPECT_TRUE(english.stackedAt(narrowest - 1));
  EXPECT_TRUE(indonesian.stackedAt(narrowest));
  // The Indonesian header needs exactly the extra width of its button. If the buttons were 90 and
  // 110 wide and the English header fitted from 400, the Indonesian one would fit at 420.
  EXPECT_FALSE(indonesian.stackedAt(narrowest + indonesianButton - englishButton));
}

TEST_F(CardsAndHeader, HeaderArrangementsKeepTheButtonAtLeast44High) {
  for (const int width : {600, 160}) {
    auto* header = new ZYLSectionHeader("RECEIVERS ON THE NETWORK AROUND THIS DEVICE", false, nullptr);
    auto root = page(header);
    // The page has a margin of 10 on both sides, so 20 more leaves the header the width under
    // test.
    test::showAndGrab(*root, QSize(width + 20, 200));
    auto* button = header->refreshButton();
    EXPECT_GE(button->height(), 44);
    // QRect::right() is left plus width minus one, so this means the button ends flush with the
    // header's right edge.
    EXPECT_EQ(button->geometry().right(), header->width() - 1);
    if (header->stacked()) {
      EXPECT_EQ(width, 160);
      // bottom() is the heading's last row, so one more is the first row below it, and 4 is the
      // gap before the button.
      EXPECT_EQ(button->y(), header->heading()->geometry().bottom() + 1 + 4);
      // Taller than a single line of its font, which shows that the heading wrapped at 160 instead
      // of being cut.
      EXPECT_GT(header->heading()->height(), QFontMetrics(header->heading()->font()).height());
      EXPECT_EQ(header->height(), header->heading()->height() + 4 + button->height());
    } else {
      EXPECT_EQ(width, 600);
      EXPECT_EQ(header->heading()->x(), 0);
      EXPECT_EQ(header->height(), button->height());
    }
  }
}

TEST_F(CardsAndHeader, RefreshActsOnlyWhileNotSearching) {
  int calls = 0;
  auto* header = new ZYLSectionHeader("ACTIVE DEVICES", true, [&] { ++calls; });
  auto root = page(header);
  // Grabbed before any click or state change, so the pixel compared further down shows the
  // searching state.
  const QImage shot = test::showAndGrab(*root, QSize(420, 100));
  auto* button = header->refreshButton();
  EXPECT_TRUE(button->spinner()->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(calls, 0);
  // The plate stays gold while searching.
  EXPECT_TRUE(near(pixelAt(shot, QPointF(button->mapTo(root.get(), QPoint(button->width() - 4, 22)))),
                   qtColor(ZYLDesign::gold), 3));
  // Ends the search on the same header; the click that was ignored before must now reach the
  // callback exactly once.
  header->setSearching(false);
  EXPECT_FALSE(button->spinner()->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(button->text(), "Refresh");
}

}  // namespace
}  // namespace zyl::ui
