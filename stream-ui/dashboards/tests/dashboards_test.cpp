/*
 * Tests the device list, the action button and the two-column arrangement as separate Qt widgets.
 * Each test puts its widget in a dark page, or shows the arrangement directly, grabs a picture to
 * force a layout, and then checks geometry, visibility, colours and callbacks. The list tests also
 * push new presentations through setPresentation() to see which cards are kept. The arrangement
 * tests use factories that log their calls, so a rebuild shows up as extra entries. Widgets
 * created with `new` belong to their page, while lists owned by the test have to be taken out of
 * the page before it is destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/dashboards/adaptive_dashboard.hpp"
#include "stream-ui/dashboards/device_list.hpp"
#include "stream-ui/dashboards/mobile_action.hpp"
#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/look/device_card.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/section_header.hpp"
#include "stream-ui/look/setting_metric.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/look/status_pill.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"

namespace zyl::ui {
namespace {

using test::near;
using test::pixelAt;

// Whether some pixel of `area` is within `tolerance` of `color`.
bool holds(const QImage& image, const QRect& area, const QColor& color, int tolerance = 6) {
  // Both bounds are inclusive because QRect::bottom() and right() name the last row and column
  // inside the rectangle. An empty area gives false without reading a pixel.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (near(pixelAt(image, QPointF(x, y)), color, tolerance)) return true;
    }
  }
  return false;
}

class Dashboards : public test::LookFixture {
 protected:
  static std::unique_ptr<QWidget> page(QWidget* content, int margin = 16) { return test::darkPage(content, margin); }

  // Five devices: one selected, one connecting, one offline.
  static ZYLDashboardPresentation fiveDevices() {
    // The fixture supplies desk-1, mac-2 and linux-3, and the two added below make five. They are
    // appended at the end, so the selected desk-1 stays in front.
    auto presentation = test::PresentationFixture().withDevices().selecting("desk-1").record();
    presentation.devices.emplace_back("tv-4", "Living Room TV", "192.168.1.30", ZYLDevicePlatform::android,
                                      ZYLDeviceState::connecting, false, true);
    presentation.devices.emplace_back("box-5", "Unknown Box", "192.168.1.31", ZYLDevicePlatform::unknown,
                                      ZYLDeviceState::online, false, false);
    presentation.searchMessage = "Found 5 devices on 192.168.1.0/24";
    return presentation;
  }

  // The widgets' counterpart of the presentation's id list: ids in shown order, with a star after
  // each selected card, so one comparison covers order and selection.
  static std::vector<std::string> ids(const ZYLDeviceList& list) {
    std::vector<std::string> out;
    for (const auto* card : list.cards()) out.push_back(card->device().id() + (card->selected() ? "*" : ""));
    return out;
  }
};

TEST_F(Dashboards, EmptyListBySearchingAndLanguage) {
  const struct {
    bool searching;
    bool indonesian;
    std::string text;
  } cases[] = {
      {true, false, "Searching for devices\u2026"},
      {false, false, "No devices found"},
      {true, true, "Mencari perangkat\u2026"},
      {false, true, "Belum ada perangkat ditemukan"},
  };
  for (const auto& entry : cases) {
    language(entry.indonesian);
    auto presentation = test::PresentationFixture().record();
    presentation.searching = entry.searching;
    // Passed to the page, which takes it over, so the test does not delete it. Both callbacks are
    // null because nothing is clicked here.
    auto* list = new ZYLDeviceList(ZYLCopy::activeDevices(), presentation, nullptr, nullptr);
    auto root = page(list);
    const QImage shot = test::showAndGrab(*root, QSize(460, 420));
    SCOPED_TRACE(entry.text);
    EXPECT_TRUE(list->emptyState()->isVisible());
    EXPECT_FALSE(list->cardArea()->isVisible());
    EXPECT_EQ(list->emptySpinner()->isVisible(), entry.searching);
    EXPECT_EQ(list->emptyText()->text().toStdString(), entry.text);
    EXPECT_EQ(list->emptyText()->palette().color(QPalette::WindowText), qtColor(ZYLDesign::mist));
    EXPECT_EQ(list->emptyText()->font().pixelSize(), 13);
    // A running search turns the refresh button off, so a second search cannot be started from the
    // header.
    EXPECT_EQ(list->header()->refreshButton()->isEnabled(), !entry.searching);
    EXPECT_FALSE(list->searchMessage()->isVisible());
    // Centred in the column below the header.
    const QRect text = list->emptyText()->geometry().translated(list->emptyState()->pos());
    // The target is the middle between the header's bottom and the list's bottom. The tolerance of
    // 40 leaves room for the spinner, which is visible in only some of the cases.
    EXPECT_NEAR(text.center().y(), (list->header()->geometry().bottom() + list->height()) / 2.0, 40);
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR,
                                     std::string("device-list-empty-") + (entry.searching ? "searching" : "idle") +
                                         suffix()));
  }
}

TEST_F(Dashboards, SearchMessageShowsVerbatimInBothStates) {
  language(true);
  for (const bool withDevices : {false, true}) {
    auto presentation = withDevices ? test::PresentationFixture().withDevices().record()
                                    : test::PresentationFixture().record();
    // An English message under Indonesian texts: it has to pass through unchanged and not be
    // translated.
    presentation.searchMessage = "Network scan: 3 hosts replied";
    ZYLDeviceList list("RECEIVERS", presentation, nullptr, nullptr);
    auto root = page(&list);
    test::showAndGrab(*root, QSize(360, 400));
    EXPECT_TRUE(list.searchMessage()->isVisible());
    EXPECT_EQ(list.searchMessage()->text(), "Network scan: 3 hosts replied");
    EXPECT_EQ(list.searchMessage()->font().pixelSize(), 10);
    EXPECT_EQ(list.searchMessage()->x(), 0);
    EXPECT_EQ(list.cardArea()->isVisible(), withDevices);
    // Removing the message has to hide its line on the existing list, not only on a newly built
    // one.
    presentation.searchMessage.reset();
    list.setPresentation(presentation);
    EXPECT_FALSE(list.searchMessage()->isVisible());
    // The list lives on the stack and `root` is destroyed first. As a child it would be deleted by
    // the page and then destroyed again at the end of the scope, so it is taken out of the layout
    // and its parent cleared.
    root->layout()->removeWidget(&list);
    list.setParent(nullptr);
  }
}

TEST_F(Dashboards, CardsKeepTheirWidgetsAcrossReorderAndGrowth) {
  auto presentation = test::PresentationFixture().withDevices().record();
  presentation.searching = true;
  ZYLDeviceList list("ACTIVE", presentation, nullptr, nullptr);
  auto root = page(&list);
  test::showAndGrab(*root, QSize(420, 420));
  EXPECT_EQ(ids(list), (std::vector<std::string>{"desk-1", "mac-2", "linux-3"}));
  // No spinner in the list area while cards are shown: only the header searches.
  EXPECT_FALSE(list.emptyState()->isVisible());
  EXPECT_TRUE(list.header()->refreshButton()->spinner()->isVisible());
  // The card pointers before the change, in the order desk-1, mac-2, linux-3. They are compared
  // below to tell kept widgets from new ones.
  const auto before = list.cards();

  std::reverse(presentation.devices.begin(), presentation.devices.end());
  // After the reversal the order is linux-3, mac-2, desk-1; inserting at position 1 gives linux-3,
  // new-9, mac-2, desk-1. The list thus has to move old cards and create one between them in a
  // single update.
  presentation.devices.emplace(presentation.devices.begin() + 1, "new-9", "New PC", "192.168.1.40",
                               ZYLDevicePlatform::linux, ZYLDeviceState::online, false, false);
  presentation.selectedDeviceID = "mac-2";
  list.setPresentation(presentation);
  QApplication::processEvents();
  EXPECT_EQ(ids(list), (std::vector<std::string>{"linux-3", "new-9", "mac-2*", "desk-1"}));
  // Cards are matched to devices by id: linux-3 was third and is now first, with the same widget.
  // Only new-9 has no earlier counterpart.
  EXPECT_EQ(list.cards()[0], before[2]);
  EXPECT_EQ(list.cards()[2], before[1]);
  EXPECT_EQ(list.cards()[3], before[0]);
  // Shown in that order, 8 points apart from surface to surface.
  for (std::size_t index = 1; index < list.cards().size(); ++index) {
    const auto* above = list.cards()[index - 1];
    const auto* below = list.cards()[index];
    // The drawn surface starts one pixel inside the card widget at top and bottom, hence + 1 and -
    // 1. For surfaces 8 apart, the widgets themselves are 6 apart.
    EXPECT_EQ((below->y() + 1) - (above->y() + above->height() - 1), 8);
  }
  root->layout()->removeWidget(&list);
  list.setParent(nullptr);
}

TEST_F(Dashboards, SelectionNeedsAListedIdAndDuplicatesGetACardEach) {
  // The selected id belongs to no listed device, so the list starts with no card marked.
  auto presentation = test::PresentationFixture().withDevices().selecting("gone-7").record();
  ZYLDeviceList list("ACTIVE", presentation, nullptr, nullptr);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"desk-1", "mac-2", "linux-3"}));
  presentation.devices.push_back(presentation.devices.front());
  presentation.selectedDeviceID = "desk-1";
  list.setPresentation(presentation);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"desk-1*", "mac-2", "linux-3", "desk-1*"}));
  // Two devices with one id must not share a widget, even though cards are otherwise found again
  // by their id.
  EXPECT_NE(list.cards().front(), list.cards().back());
}

TEST_F(Dashboards, TappingCallsSelectEachTimeAndMaySwapTheList) {
  auto presentation = test::PresentationFixture().withDevices().selecting("desk-1").record();
  std::vector<std::string> selected;
  bool swap = true;
  std::unique_ptr<ZYLDeviceList> list;
  // The callback uses `list`, which is declared first and assigned here. It runs only on a click,
  // by which time the pointer is set.
  list = std::make_unique<ZYLDeviceList>("ACTIVE", presentation, nullptr, [&](const ZYLDevicePresentation& device) {
    selected.push_back(device.id());
    if (swap) {
      // The coordinator answers at once with a list that no longer holds the card.
      auto next = presentation;
      // Drops desk-1, the very device whose card is being clicked, so the list changes while that
      // card's click is still being handled.
      next.devices.erase(next.devices.begin());
      list->setPresentation(next);
    }
    // Read after the swap on purpose: the device passed to the callback has to remain usable
    // although its card has left the list.
    selected.push_back(device.name());
  });
  auto root = page(list.get());
  test::showAndGrab(*root, QSize(420, 420));
  auto* card = list->cards().front();
  ASSERT_TRUE(card->selected());
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  // Both entries are there, so the callback ran to its end after the list had changed under it.
  EXPECT_EQ(selected, (std::vector<std::string>{"desk-1", "Studio PC"}));
  EXPECT_EQ(ids(*list), (std::vector<std::string>{"mac-2", "linux-3"}));
  QApplication::processEvents();
  // The selected card of a list that keeps it calls again on every tap.
  swap = false;
  // Brings back the full list with desk-1 in front and still selected, now with a callback that
  // leaves the list alone.
  list->setPresentation(presentation);
  selected.clear();
  for (int tap = 0; tap < 2; ++tap) {
    QTest::mouseClick(list->cards().front(), Qt::LeftButton, {}, list->cards().front()->rect().center());
  }
  // Each tap records an id and a name, so two taps give four entries, with the ids at 0 and 2.
  // Tapping a card that is already selected is not swallowed.
  EXPECT_EQ(selected.size(), 4U);
  EXPECT_EQ(selected[0], "desk-1");
  EXPECT_EQ(selected[2], "desk-1");
  // Both the page and `list` would delete the widget. The page goes first because it is declared
  // later, so the list is taken out of it here and left to its unique_ptr.
  root->layout()->removeWidget(list.get());
  list->setParent(nullptr);
}

TEST_F(Dashboards, ListScreenshots) {
  for (const bool indonesianText : {false, true}) {
    language(indonesianText);
    auto* list = new ZYLDeviceList(ZYLCopy::activeDevices(), fiveDevices(), nullptr, nullptr);
    auto root = page(list);
    const QImage shot = test::showAndGrab(*root, QSize(460, 520));
    EXPECT_EQ(list->cards().size(), 5U);
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "device-list-five" + suffix()));
    // Too short for the cards: they scroll, with no bar shown.
    test::showAndGrab(*root, QSize(460, 260));
    // A maximum above zero means there is content beyond the viewport, so the area can scroll
    // although its bar stays hidden.
    EXPECT_GT(list->cardArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(list->cardArea()->verticalScrollBar()->isVisible());
    // In the short page the cards keep their height; the space is found by scrolling, not by
    // squeezing them.
    EXPECT_EQ(list->cards().front()->height(), 69);
  }
}

TEST_F(Dashboards, DisabledActionShowsBorderAndMistAndIgnoresTaps) {
  int calls = 0;
  auto* action = new ZYLMobileAction("Share screen", "rectangle.on.rectangle", false, [&] { ++calls; });
  auto root = page(action);
  const QImage shot = test::showAndGrab(*root, QSize(360, 100));
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(calls, 0);
  // The action is a direct child of the page, so its geometry can be used on the picture as it is.
  const QRect plate = action->geometry();
  // Sampled 8 pixels in from the left edge at mid-height, where the plate shows and not the label
  // in the middle.
  EXPECT_TRUE(near(pixelAt(shot, plate.topLeft() + QPoint(8, plate.height() / 2)), qtColor(ZYLDesign::border)));
  // The area is reduced by the button's own paddings, 8 across and 6 down, so the colour has to be
  // found where text and icon are drawn.
  EXPECT_TRUE(holds(shot, plate.adjusted(8, 6, -8, -6), qtColor(ZYLDesign::mist)));
  EXPECT_FALSE(holds(shot, plate, qtColor(ZYLDesign::gold), 3));
  // A short title in a wide container: the plate spans the width.
  EXPECT_EQ(action->width(), 360 - 32);
  EXPECT_EQ(action->height(), 44);
}

TEST_F(Dashboards, EnabledActionInADisabledContainerStaysGoldAndIgnoresTaps) {
  int calls = 0;
  auto* container = new QWidget;
  auto* layout = new QVBoxLayout(container);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* action = new ZYLMobileAction("Play video", "play.rectangle", true, [&] { ++calls; });
  layout->addWidget(action);
  // Qt disables the children of a disabled widget, so the action stops receiving clicks. Its
  // colours follow the flag it was built with, so it still looks available.
  container->setEnabled(false);
  auto root = page(container);
  const QImage shot = test::showAndGrab(*root, QSize(360, 100));
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(calls, 0);
  // The action sits inside the container, so the container's position is added to get page
  // coordinates for the picture.
  const QRect plate = action->geometry().translated(container->pos());
  EXPECT_TRUE(near(pixelAt(shot, plate.topLeft() + QPoint(8, plate.height() / 2)), qtColor(ZYLDesign::gold)));
  EXPECT_TRUE(holds(shot, plate.adjusted(8, 6, -8, -6), qtColor(ZYLDesign::ink)));
  // Enabling the container again is enough for the next click to count, with nothing set on the
  // action itself.
  container->setEnabled(true);
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
}

TEST_F(Dashboards, ALongActionTitleWrapsAndGrowsTheButton) {
  auto* action = new ZYLMobileAction(
      "Stop sharing this device's screen with every receiver on the local network now", "stop.circle", true, nullptr);
  auto root = page(action);
  const QImage shot = test::showAndGrab(*root, QSize(240, 200));
  EXPECT_GT(action->height(), 44);
  // The height is the one the button asks for at its actual width, so the wrapped title has the
  // room it needs and no more.
  EXPECT_EQ(action->height(), action->heightForWidth(action->width()));
  EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "mobile-action-long"));
}

class Columns : public Dashboards {
 protected:
  // Returns a factory that notes its name each time it runs, so `order_` tells both the order of
  // the calls and how often columns were built. The factory holds the fixture's `this`, so a
  // dashboard using it must not outlive the test.
  ZYLAdaptiveDashboard::Factory factory(const char* name, int minimumHeight = 0) {
    return [this, name, minimumHeight] {
      order_.push_back(name);
      auto* widget = new QWidget;
      widget->setObjectName(name);
      widget->setMinimumHeight(minimumHeight);
      return widget;
    };
  }
  std::vector<std::string> order_;
};

TEST_F(Columns, SideBySideSplitsFiveToFourAroundTheGap) {
  ZYLAdaptiveDashboard dashboard(true, factory("left"), factory("right"));
  test::showAndGrab(dashboard, QSize(1048, 700));
  EXPECT_EQ(order_, (std::vector<std::string>{"left", "right"}));
  // The widths of about 537.8 and 430.2 are rounded to whole pixels, and across the window 24 +
  // 538 + 32 + 430 + 24 = 1048 leaves no pixel over. In height, 10 above and below leave 680 of
  // 700.
  EXPECT_EQ(dashboard.leftColumn()->geometry(), QRect(24, 10, 538, 680));
  EXPECT_EQ(dashboard.rightColumn()->geometry(), QRect(24 + 538 + 32, 10, 430, 680));
  EXPECT_EQ(dashboard.scrollArea(), nullptr);
  // A resize lays the same columns out again.
  auto* left = dashboard.leftColumn();
  dashboard.resize(548, 500);
  EXPECT_EQ(dashboard.leftColumn(), left);
  // From 548, paddings and gap take 80, and the remaining 468 splits into 260 and 208.
  EXPECT_EQ(dashboard.leftColumn()->width(), 260);
  EXPECT_EQ(dashboard.rightColumn()->width(), 208);
  // Exactly the width of paddings and gap, so nothing is left for the columns and both shrink to
  // zero.
  dashboard.resize(80, 500);
  EXPECT_EQ(dashboard.leftColumn()->width(), 0);
  EXPECT_EQ(dashboard.rightColumn()->width(), 0);
  // Still two calls: neither resize ran a factory.
  EXPECT_EQ(order_.size(), 2U);
}

TEST_F(Columns, StackedIsAtMost600WideCentredAndTheRightAtLeast260High) {
  ZYLAdaptiveDashboard dashboard(false, factory("left", 100), factory("right", 40));
  // At 700 the cap of 600 applies and the column starts at 50. At 400 the column is 368 wide and
  // starts at 16, which is just the padding.
  for (const auto& [width, column] : {std::pair{700, 600}, std::pair{400, 368}}) {
    test::showAndGrab(dashboard, QSize(width, 900));
    // Mapped to the dashboard because the stacked columns sit inside a scroll area, where their
    // own positions are relative to another parent.
    const QRect left(dashboard.leftColumn()->mapTo(&dashboard, QPoint(0, 0)), dashboard.leftColumn()->size());
    const QRect right(dashboard.rightColumn()->mapTo(&dashboard, QPoint(0, 0)), dashboard.rightColumn()->size());
    EXPECT_EQ(left.width(), column) << width;
    EXPECT_EQ(left.left(), (width - column) / 2);
    EXPECT_EQ(left.top(), 16);
    EXPECT_EQ(right.top(), left.bottom() + 1 + 16);
    // The right factory asks for only 40, so the height of at least 260 comes from the arrangement
    // and not from the widget.
    EXPECT_GE(right.height(), 260);
    EXPECT_EQ(right.width(), column);
  }
  ASSERT_NE(dashboard.scrollArea(), nullptr);
  EXPECT_EQ(dashboard.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(dashboard.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // A long status column scrolls with no bar shown.
  ZYLAdaptiveDashboard tall(false, factory("tall", 1500), factory("list"));
  test::showAndGrab(tall, QSize(400, 600));
  EXPECT_GT(tall.scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(tall.scrollArea()->verticalScrollBar()->isVisible());
}

TEST_F(Columns, ALandscapeChangeSwapsOnTheNextApply) {
  ZYLAdaptiveDashboard dashboard(true, factory("left"), factory("right"));
  test::showAndGrab(dashboard, QSize(1048, 700));
  // Only notes the wish: landscape() keeps reporting the arrangement on show until apply() carries
  // it out.
  dashboard.setLandscape(false);
  EXPECT_TRUE(dashboard.landscape());
  EXPECT_EQ(dashboard.scrollArea(), nullptr);
  dashboard.apply();
  EXPECT_FALSE(dashboard.landscape());
  EXPECT_NE(dashboard.scrollArea(), nullptr);
  // The swap runs both factories once more, again left before right.
  EXPECT_EQ(order_, (std::vector<std::string>{"left", "right", "left", "right"}));
  dashboard.apply();  // nothing changed: nothing rebuilt
  EXPECT_EQ(order_.size(), 4U);
}

TEST_F(Columns, ArrangementScreenshots) {
  for (const bool indonesianText : {false, true}) {
    language(indonesianText);
    for (const bool landscape : {true, false}) {
      // Set by the status factory and read after the picture is taken. Declared inside the loop,
      // so each arrangement checks its own pill.
      ZYLStatusPill* pill = nullptr;
      const auto status = [&pill] {
        auto* card = new ZYLCardFrame(16);
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(16, 16, 16, 16);
        rows->setSpacing(12);
        pill = new ZYLStatusPill(ZYLReceiverState::ready, std::nullopt, true);
        rows->addWidget(pill, 0, Qt::AlignLeft);
        rows->addWidget(new ZYLSettingMetric("display", "Studio PC", "720p \u00B7 30 FPS"));
        rows->addWidget(new ZYLMobileAction(ZYLCopy::shareScreen(), "rectangle.on.rectangle", true, nullptr));
        rows->addWidget(new ZYLMobileAction(ZYLCopy::playVideo(), "play.rectangle", false, nullptr));
        rows->addStretch();
        return card;
      };
      const auto devices = [] { return new ZYLDeviceList(ZYLCopy::activeDevices(), fiveDevices(), nullptr, nullptr); };
      auto* dashboard = new ZYLAdaptiveDashboard(landscape, status, devices);
      auto root = page(dashboard, 0);
      const QImage shot = test::showAndGrab(*root, landscape ? QSize(1048, 640) : QSize(420, 900));
      EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR,
                                       std::string("dashboard-") + (landscape ? "side-by-side" : "stacked") + suffix()));
      // The status card's ready dot is drawn, beside the list (its left half) or above it (its top half).
      ASSERT_NE(pill, nullptr);
      const QPointF dot = test::dotCentreIn(*root, *pill);
      EXPECT_TRUE(test::near(test::pixelAt(shot, dot), qtColor(ZYLDesign::ready), 8)) << (landscape ? "side by side" : "stacked");
      // Side by side compares x with half the width, stacked compares y with half the height. This
      // catches columns that were swapped, even if the dot itself has the right colour.
      EXPECT_LT(landscape ? dot.x() : dot.y(), (landscape ? shot.width() : shot.height()) / 2.0);
    }
  }
}

}  // namespace
}  // namespace zyl::ui
