/*
 * Drives the real TV canvas in a 1920 × 1080 root widget and checks its geometry, focus, actions,
 * promotion timing and drawn pixels. A test takes a presentation from record(), changes it and
 * passes it to build(), then sends keys or clicks, moves time with until(), or hands an altered
 * presentation to the canvas's apply(). What the user triggers comes back through three callbacks
 * into the fixture's counters. The canvas pointer is null until build() has run, so the helpers
 * that use it come after that call. Time moves only through the test clock, which lets a test span
 * more than a minute without waiting.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/code_boxes.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/running_text.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/look/status_pill.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/tv/impl/tv_canvas.hpp"
#include "stream-ui/tv/impl/tv_focus_scope.hpp"
#include "stream-ui/tv/impl/tv_host_card.hpp"
#include "stream-ui/tv/impl/tv_text.hpp"
#include "stream-ui/tv/rules/impl/tv_canvas_model.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;
using platform::Nanoseconds;

// The detail is made from the name's length before the name is moved from; after the move its size
// could not be relied on. "Studio PC" has 9 characters, so its last number is 19.
ZYLDevicePresentation host(std::string id, std::string name, ZYLDevicePlatform platform,
                           ZYLDeviceState state = ZYLDeviceState::online, bool steam = false, bool gamepad = false) {
  std::string detail = "192.168.1." + std::to_string(10 + name.size());
  return {std::move(id), std::move(name), std::move(detail), platform, state, steam, gamepad};
}

// One host for each platform mark, in an order the tests depend on: the busy one in second place
// makes focus step between the first and the third, and "w" is the id of the first.
std::vector<ZYLDevicePresentation> fiveHosts() {
  return {
      host("w", "Studio PC", ZYLDevicePlatform::windows, ZYLDeviceState::online, true, true),
      host("m", "Office Mac", ZYLDevicePlatform::macOS, ZYLDeviceState::busy),
      host("l", "Workshop Linux", ZYLDevicePlatform::linux, ZYLDeviceState::online, false, true),
      host("a", "Living Room Box", ZYLDevicePlatform::android, ZYLDeviceState::offline),
      host("u", "Attic Server", ZYLDevicePlatform::unknown, ZYLDeviceState::connecting),
  };
}

// The canvas as the root screen shows it, with the test clock and main
// queue moved in 10 ms steps; the actions are counted.
class TVCanvasTest : public test::LookFixture {
 protected:
  // The common starting point: ready, code shown, no search, no hosts and no selection. Tests
  // change only the fields they are about.
  ZYLDashboardPresentation record() {
    auto presentation = test::PresentationFixture().record();
    presentation.deviceName = "Living Room TV";
    presentation.networkLabel = "192.168.1.40";
    presentation.connectionCode = "K7QX";
    presentation.requiresConnectionCode = true;
    presentation.receiverState = ZYLReceiverState::ready;
    presentation.searching = false;
    presentation.devices.clear();
    presentation.selectedDeviceID.reset();
    return presentation;
  }
  // May be called again in one test: the new root replaces the old one, and canvas_ is set anew
  // right after. The environment is put on the root before the canvas is created, so text size and
  // reduced motion are in place from the canvas's first moment. The last call runs what building
  // and showing have queued.
  void build(ZYLDashboardPresentation presentation, bool reduceMotion = false) {
    root_ = std::make_unique<QWidget>();
    root_->setFixedSize(1920, 1080);
    setClientEnvironment(root_.get(), {kDefaultTextSize, reduceMotion});
    canvas_ = new ZYLTVCanvas(
        std::move(presentation), [this] { ++settings_; }, [this] { ++refreshes_; },
        [this](const ZYLDevicePresentation& device) { selected_.push_back(device); }, root_.get());
    test::showAndGrab(*root_, QSize(1920, 1080));
    queue_.runPending();
  }
  // One fixed format without alpha, so two shots can be compared pixel by pixel.
  QImage shot() const { return root_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  Nanoseconds elapsed() const { return clock_.now() - start_; }
  // The time is counted from the fixture's construction, not from this call, and a time already
  // passed only runs the queue. The last step is shortened to land exactly on the target: from
  // 10040 ms to 10050 ms is one full step, to 10045 ms it is 5 ms. The index is read after each
  // step, so a recorded change can be up to a step late.
  void until(Nanoseconds at) {
    queue_.runPending();
    while (elapsed() < at) {
      clock_.advance(std::min<Nanoseconds>(10ms, at - elapsed()));
      queue_.runPending();
      if (canvas_->promotionIndex() != last_) {
        last_ = canvas_->promotionIndex();
        changes_.push_back({elapsed(), last_});
      }
    }
  }
  // Sent to the canvas and not to a button, so the canvas itself has to pass the key to whatever
  // its focus scope holds.
  void key(Qt::Key key) { QTest::keyClick(canvas_, key); }
  QRect stageRect(QWidget* widget) const { return {widget->mapTo(canvas_, QPoint(0, 0)), widget->size()}; }
  // The rectangle the focus scope reports for a button, rounded to whole pixels, and not the
  // widget's own geometry as in stageRect.
  QRect plateOnStage(ZYLTVButton* button) const {
    const auto rect = canvas_->focusScope().stageRect(*button);
    return QRectF(rect.x, rect.y, rect.width, rect.height).toRect();
  }

  struct Change {
    Nanoseconds at;
    std::size_t index;
  };
  // The queue and clock are declared before root_, so they are destroyed after it and outlive the
  // widgets. start_ likewise needs clock_ above it.
  platform::TestMainQueue queue_;
  platform::ScopedTestClock clock_;
  Nanoseconds start_ = clock_.now();
  std::unique_ptr<QWidget> root_;
  ZYLTVCanvas* canvas_ = nullptr;
  int settings_ = 0;
  int refreshes_ = 0;
  std::vector<ZYLDevicePresentation> selected_;
  std::size_t last_ = 0;
  std::vector<Change> changes_;
};

// The two buttons and their gap add up to the panel's inner width: 528 + 25 + 242 = 795, from 1060
// to 1855. The cards are 7 narrower on each side, which gives x 1067 and width 781.
TEST_F(TVCanvasTest, TheRegionsLieAtTheirOwnRectanglesOnTheStage) {
  auto presentation = record();
  presentation.devices = fiveHosts();
  presentation.deviceName = std::string(200, 'N');  // a long name pushes nothing
  build(presentation);
  EXPECT_EQ(canvas_->size(), QSize(1920, 1080));
  EXPECT_EQ(stageRect(canvas_->header()), QRect(60, 67, 900, 230));
  EXPECT_EQ(stageRect(canvas_->receiverColumn()), QRect(59, 302, 920, 430));
  EXPECT_EQ(stageRect(canvas_->hostPanel()), QRect(1040, 67, 835, 666));
  EXPECT_EQ(stageRect(canvas_->usageGuide()), QRect(60, 771, 1434, 233));
  // The buttons fill the panel's 795 points between its paddings.
  EXPECT_EQ(plateOnStage(canvas_->settingsButton()), QRect(1060, 137, 528, 75));
  EXPECT_EQ(plateOnStage(canvas_->refreshButton()), QRect(1613, 137, 242, 75));
  ASSERT_EQ(canvas_->cards().size(), 5U);
  const QRect first = plateOnStage(canvas_->cards()[0]);
  EXPECT_EQ(first.x(), 1040 + 20 + 7);
  EXPECT_EQ(first.width(), 795 - 14);
  EXPECT_EQ(first.height(), 126);
  // Only the step between cards is fixed here: 126 of height and a gap of 26 put them 152 apart.
  EXPECT_EQ(plateOnStage(canvas_->cards()[1]).y() - first.y(), 126 + 26);
  // The scroll hint: 5 × 160, 1 in from the list's trailing edge, centred on its 444.
  EXPECT_EQ(stageRect(canvas_->scrollHint()), QRect(1040 + 20 + 795 - 1 - 5, 67 + 174 + (444 - 160) / 2, 5, 160));
  EXPECT_TRUE(canvas_->scrollHint()->isVisible());
}

TEST_F(TVCanvasTest, FocusMovesByPositionOverTheCanvasLayout) {
  auto presentation = record();
  presentation.devices = {host("1", "First", ZYLDevicePlatform::windows),
                          host("2", "Busy", ZYLDevicePlatform::macOS, ZYLDeviceState::busy),
                          host("3", "Third", ZYLDevicePlatform::linux)};
  build(presentation);
  auto& scope = canvas_->focusScope();
  const auto& cards = canvas_->cards();
  // Nothing focused when shown: the top-most, then left-most, element.
  ASSERT_EQ(scope.focused(), canvas_->settingsButton());
  EXPECT_TRUE(canvas_->settingsButton()->focused());
  const struct {
    Qt::Key key;
    ZYLTVButton* to;
  } steps[] = {
      {Qt::Key_Right, canvas_->refreshButton()},
      {Qt::Key_Right, canvas_->refreshButton()},  // an edge keeps focus
      {Qt::Key_Left, canvas_->settingsButton()},
      {Qt::Key_Up, canvas_->settingsButton()},
      {Qt::Key_Down, cards[0]},
      {Qt::Key_Up, canvas_->settingsButton()},
      {Qt::Key_Down, cards[0]},
      {Qt::Key_Down, cards[2]},  // the busy card is skipped
      {Qt::Key_Down, cards[2]},
      {Qt::Key_Up, cards[0]},
  };
  // The steps form one path: each key starts from where the one before left the focus, so their
  // order matters.
  for (const auto& step : steps) {
    key(step.key);
    EXPECT_EQ(scope.focused(), step.to) << step.key;
    // Looks at every button and not just the target, so one that failed to drop its focused state
    // is caught.
    for (auto* button : std::vector<ZYLTVButton*>{canvas_->settingsButton(), canvas_->refreshButton(), cards[0],
                                                   cards[1], cards[2]}) {
      EXPECT_EQ(button->focused(), button == step.to);
    }
  }
  // Escape is the root screen's.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(canvas_, &escape);
  EXPECT_FALSE(escape.isAccepted());
  EXPECT_EQ(settings_ + refreshes_, 0);
  EXPECT_TRUE(selected_.empty());
}

// Clicking also moves focus to the card, which is why the key that follows starts from the third
// one. The counts of 1 and then 2 show that a press and its release together choose the device
// once.
TEST_F(TVCanvasTest, ACardClickedOrSelectedWithReturnChoosesItsDeviceOnce) {
  auto presentation = record();
  presentation.devices = fiveHosts();
  build(presentation);
  auto* third = canvas_->cards()[2];
  QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(300, 60));
  ASSERT_EQ(selected_.size(), 1U);
  EXPECT_EQ(selected_[0], presentation.devices[2]);
  EXPECT_EQ(canvas_->focusScope().focused(), third);
  key(Qt::Key_Up);  // past the busy card to the first
  ASSERT_EQ(canvas_->focusScope().focused(), canvas_->cards()[0]);
  key(Qt::Key_Return);
  ASSERT_EQ(selected_.size(), 2U);
  EXPECT_EQ(selected_[1], presentation.devices[0]);
  // A new list with the same ids keeps the cards and the focus.
  presentation.selectedDeviceID = "w";
  canvas_->apply(presentation);
  EXPECT_EQ(canvas_->focusScope().focused(), canvas_->cards()[0]);
  EXPECT_TRUE(canvas_->cards()[0]->selected());
  EXPECT_EQ(settings_ + refreshes_, 0);
}

// Six cards need 6 × 126 + 5 × 26 = 886 of height against a list of 444, so the later ones are
// reachable only by scrolling. The first Down leaves the settings button for card 0, hence one key
// for each card.
TEST_F(TVCanvasTest, AFocusedCardIsScrolledIntoView) {
  auto presentation = record();
  for (int at = 0; at < 6; ++at) {
    presentation.devices.push_back(host(std::to_string(at), "Host " + std::to_string(at), ZYLDevicePlatform::linux));
  }
  build(presentation);
  auto* viewport = canvas_->hostList()->viewport();
  // Taken once, before any key: scrolling moves the cards inside the viewport, not the viewport
  // itself.
  const QRect visible(viewport->mapTo(canvas_, QPoint(0, 0)), viewport->size());
  for (std::size_t at = 0; at < 6; ++at) {
    key(Qt::Key_Down);
    ASSERT_EQ(canvas_->focusScope().focused(), canvas_->cards()[at]);
    EXPECT_TRUE(visible.contains(plateOnStage(canvas_->cards()[at]))) << at;
  }
  EXPECT_GT(canvas_->hostList()->verticalScrollBar()->value(), 0);
  // The hint stays where it was, over the list.
  EXPECT_EQ(stageRect(canvas_->scrollHint()).y(), 67 + 174 + (444 - 160) / 2);
}

TEST_F(TVCanvasTest, RefreshDoesNothingWhileSearchingAndTheButtonsAct) {
  auto presentation = record();
  presentation.searching = true;
  build(presentation);
  auto* refresh = canvas_->refreshButton();
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_TRUE(canvas_->refreshSpinner()->isVisible());
  EXPECT_FALSE(canvas_->refreshSymbol()->isVisible());
  QTest::mouseClick(refresh, Qt::LeftButton, {}, QPoint(100, 40));
  key(Qt::Key_Right);
  EXPECT_EQ(canvas_->focusScope().focused(), canvas_->settingsButton());  // refresh is not a candidate
  // Focus is forced onto the disabled button to show that Return is refused there as well. It
  // stays there, so the Return sent after the search ends refreshes without another move.
  canvas_->focusScope().focus(refresh);
  key(Qt::Key_Return);
  EXPECT_EQ(refreshes_, 0);

  presentation.searching = false;
  canvas_->apply(presentation);
  EXPECT_TRUE(canvas_->refreshSymbol()->isVisible());
  EXPECT_FALSE(canvas_->refreshSpinner()->isVisible());
  key(Qt::Key_Return);
  EXPECT_EQ(refreshes_, 1);
  QTest::mouseClick(canvas_->settingsButton(), Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_EQ(settings_, 1);
  EXPECT_EQ(refreshes_, 1);
}

// Reduced motion keeps the promotion lines still; moving text would otherwise differ between two
// shots and hide what the pill changed.
TEST_F(TVCanvasTest, TheReceiverStateChangesOnlyThePill) {
  auto presentation = record();
  presentation.devices = fiveHosts();
  presentation.receiverState = ZYLReceiverState::starting;
  build(presentation, true);
  // Every state drawn once first, so the glyph cache already holds every
  // pill text: a cache refilled between two shots redraws other glyphs a
  // few levels of antialiasing apart.
  for (const auto state : {ZYLReceiverState::ready, ZYLReceiverState::error, ZYLReceiverState::starting}) {
    presentation.receiverState = state;
    canvas_->apply(presentation);
    (void)shot();
  }
  const QImage starting = shot();
  const QRect pill = stageRect(canvas_->pill()).adjusted(-1, -1, 1, 1);
  for (const auto state : {ZYLReceiverState::ready, ZYLReceiverState::error}) {
    presentation.receiverState = state;
    canvas_->apply(presentation);
    const QRect now = stageRect(canvas_->pill()).adjusted(-1, -1, 1, 1);
    // The pill's width can change with its text, so both its old and its new place may differ: a
    // shorter pill uncovers background where the longer one was. The extra pixel on each side
    // takes in the blended edge.
    const QRect allowed = pill.united(now);
    const QImage other = shot();
    int changed = 0;
    QRect outside;
    for (int y = 0; y < 1080; ++y) {
      for (int x = 0; x < 1920; ++x) {
        if (starting.pixel(x, y) == other.pixel(x, y)) continue;
        ++changed;
        // A few levels of antialiasing are no change of content.
        if (!allowed.contains(x, y) && !test::near(starting.pixelColor(x, y), other.pixelColor(x, y), 16)) {
          outside = outside.united(QRect(x, y, 1, 1));
        }
      }
    }
    EXPECT_TRUE(outside.isNull()) << outside.x() << "," << outside.y() << " " << outside.width() << "x"
                                  << outside.height();
    // Guards the check above, which would also pass if the new state were not drawn at all.
    EXPECT_GT(changed, 0);
  }
}

TEST_F(TVCanvasTest, WithTheCodeOffTheLockRowShowsUnderTheInstruction) {
  auto presentation = record();
  build(presentation);
  EXPECT_TRUE(canvas_->codeBoxes()->isVisible());
  EXPECT_EQ(canvas_->codeBoxes()->tiles().characters, (std::array<std::string, 4>{"K", "7", "Q", "X"}));
  EXPECT_FALSE(canvas_->lockRow()->isVisible());
  presentation.requiresConnectionCode = false;
  canvas_->apply(presentation);
  EXPECT_FALSE(canvas_->codeBoxes()->isVisible());
  ASSERT_TRUE(canvas_->lockRow()->isVisible());
  EXPECT_TRUE(canvas_->instruction()->isVisible());
  EXPECT_EQ(static_cast<ZYLTVText*>(canvas_->instruction())->text(), "Enter this code on Host, or select an active PC.");
  const QRect instruction = stageRect(canvas_->instruction());
  const QRect slot = stageRect(canvas_->lockRow());
  // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
  // instruction.
  EXPECT_EQ(slot, QRect(59, instruction.bottom() + 1, 901, 125));
  // The ready colour at the row's leading edge, on the slot's middle line.
  const QImage image = shot();
  int ready = 0;
  for (int x = slot.x(); x < slot.x() + 40; ++x) {
    // Searches 40 × 30 pixels, 1200 in all, and asks for more than 20 near the ready colour, so
    // the exact shape and place of what is drawn there are left open.
    for (int y = slot.center().y() - 15; y < slot.center().y() + 15; ++y) {
      ready += test::near(image.pixelColor(x, y), qtColor(ZYLDesign::ready), 30) ? 1 : 0;
    }
  }
  EXPECT_GT(ready, 20);
}

// When each line's pass ends at the canvas's width and font.
Nanoseconds passEnd(const std::string& text, ZYLFontWeight weight) {
  const double width = QFontMetricsF(qtFont(ZYLDesign::font(32, weight))).horizontalAdvance(QString::fromStdString(text));
  const double overflow = width - 920;
  if (overflow <= 0) return 0ns;
  return kRunningTextPause +
         std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(overflow / kRunningTextSpeed));
}

// Each pair stays for the longest of ten seconds, its title's pass and its body's pass. The extra
// second at the end absorbs lateness, since five changes of up to 110 ms each add up to 550 ms,
// and it is too short for a sixth change.
TEST_F(TVCanvasTest, PairsChangeAfterTenSecondsOrTheLaterPassAndWrap) {
  build(record());
  const auto pairs = tvPromotions(false);
  Nanoseconds due = 0ns;
  std::vector<Nanoseconds> dues;
  for (std::size_t at = 0; at < pairs.size(); ++at) {
    due += std::max({Nanoseconds(10s), passEnd(pairs[at].title, ZYLFontWeight::bold),
                     passEnd(pairs[at].body, ZYLFontWeight::regular)});
    dues.push_back(due);
  }
  until(dues.back() + 1s);
  ASSERT_EQ(changes_.size(), pairs.size());
  bool waitedForAPass = false;
  for (std::size_t at = 0; at < pairs.size(); ++at) {
    SCOPED_TRACE(at);
    const auto start = at == 0 ? 0ns : changes_[at - 1].at;
    // Measured from the change that really happened before, not from the ideal schedule, so small
    // delays do not add up. The difference of two neighbouring dues gives back the one pair's own
    // duration.
    const auto wanted = start + (dues[at] - (at == 0 ? 0ns : dues[at - 1]));
    EXPECT_GE(changes_[at].at, wanted);
    EXPECT_LE(changes_[at].at, wanted + 110ms);
    EXPECT_EQ(changes_[at].index, (at + 1) % pairs.size());
    waitedForAPass = waitedForAPass || wanted - start > 10s;
  }
  EXPECT_TRUE(waitedForAPass);  // at least one body scrolls past the 10 s
  EXPECT_EQ(canvas_->promotionTitle()->accessibleName().toStdString(), pairs[0].title);
}

// Both lines report themselves complete and ninety seconds are far beyond the ten, yet the index
// stays at 0: reduced motion stops the change of pairs as well as the scrolling.
TEST_F(TVCanvasTest, ReducedMotionFromTheStartKeepsTheFirstPairStill) {
  build(record(), true);
  until(90s);
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(canvas_->promotionIndex(), 0U);
  for (auto* line : {canvas_->promotionTitle(), canvas_->promotionBody()}) {
    EXPECT_EQ(line->paintedOffset(), 0);
    EXPECT_FALSE(line->ticking());
  }
  EXPECT_TRUE(canvas_->promotionTitleComplete());
  EXPECT_TRUE(canvas_->promotionBodyComplete());
}

// The switch comes after the first change, so an index that fell back to 0 would be noticed. At
// 10050 ms pair 1 shows only because the first pair's passes end within the ten seconds.
TEST_F(TVCanvasTest, ALanguageSwitchShowsTheSameIndexInIndonesian) {
  build(record());
  until(10050ms);
  ASSERT_EQ(canvas_->promotionIndex(), 1U);
  language(true);
  canvas_->apply(record());
  const auto pair = tvPromotions(true)[1];
  EXPECT_EQ(canvas_->promotionTitle()->accessibleName().toStdString(), pair.title);
  EXPECT_EQ(canvas_->promotionBody()->accessibleName().toStdString(), pair.body);
  EXPECT_EQ(static_cast<ZYLTVText*>(canvas_->instruction())->text(), "Masukkan kode ini di Host, atau pilih PC aktif.");
  EXPECT_EQ(canvas_->promotionIndex(), 1U);
}

TEST_F(TVCanvasTest, TheEmptyStateFollowsSearching) {
  auto presentation = record();
  presentation.searching = true;
  build(presentation);
  ASSERT_TRUE(canvas_->emptyState()->isVisible());
  EXPECT_FALSE(canvas_->hostList()->isVisible());
  EXPECT_TRUE(canvas_->emptySpinner()->isVisible());
  EXPECT_EQ(canvas_->emptyTitle()->text(), "Searching for devices\u2026");
  EXPECT_FALSE(canvas_->emptyDownload()->isVisible());
  // 30 inside what the panel leaves below the list's top.
  EXPECT_EQ(stageRect(canvas_->emptyState()), QRect(1040 + 50, 67 + 174 + 30, 735, 666 - 174 - 60));
  presentation.searching = false;
  canvas_->apply(presentation);
  EXPECT_FALSE(canvas_->emptySpinner()->isVisible());
  EXPECT_EQ(canvas_->emptyTitle()->text(), "No devices found");
  ASSERT_TRUE(canvas_->emptyDownload()->isVisible());
  EXPECT_EQ(canvas_->emptyDownload()->text(), tvDownloadLine());
  // Wrapped, every line shows in full, the full stop on the last (once the
  // layout requests the new width brings have run).
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  const auto lines = canvas_->emptyDownload()->shownLines();
  ASSERT_GE(lines.size(), 1);
  EXPECT_TRUE(lines.back().endsWith(QString::fromStdString(tvDownloadSite() + ".")));
  // At least one font height for each shown line, so no line is cut off at the bottom.
  EXPECT_GE(canvas_->emptyDownload()->height(),
            static_cast<int>(lines.size()) * QFontMetrics(canvas_->emptyDownload()->font()).height());
  presentation.devices = fiveHosts();
  // Keeps the first three hosts, one fewer than the scroll hint needs.
  presentation.devices.erase(presentation.devices.begin() + 3, presentation.devices.end());
  canvas_->apply(presentation);
  EXPECT_FALSE(canvas_->emptyState()->isVisible());
  EXPECT_FALSE(canvas_->scrollHint()->isVisible());
}

// Four states in two languages, each on a freshly built canvas with motion reduced so that the
// promotion lines are caught at rest. Where hosts are listed, the first card is selected and the
// third focused, so one picture shows both looks side by side.
TEST_F(TVCanvasTest, Screenshots) {
  const struct {
    const char* name;
    bool searching;
    bool hosts;
    bool code;
  } shots[] = {
      {"tv-empty-searching", true, false, true},
      {"tv-empty-idle", false, false, false},
      {"tv-hosts-code", false, true, true},
      {"tv-hosts-no-code", false, true, false},
  };
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    for (const auto& entry : shots) {
      auto presentation = record();
      presentation.searching = entry.searching;
      presentation.requiresConnectionCode = entry.code;
      if (entry.hosts) {
        presentation.devices = fiveHosts();
        presentation.selectedDeviceID = "w";
      }
      build(presentation, true);
      if (entry.hosts) {
        key(Qt::Key_Down);
        key(Qt::Key_Down);  // the busy Mac is skipped: the Linux card
        ASSERT_EQ(canvas_->focusScope().focused(), canvas_->cards()[2]);
      }
      const QImage image = shot();
      EXPECT_EQ(image.size(), QSize(1920, 1080));
      EXPECT_TRUE(test::saveScreenshot(image, ZYL_SCREENSHOT_DIR, entry.name + suffix()));
    }
  }
}

}  // namespace
}  // namespace zyl::ui
