/*
 * Runs the promotion banner on a simulated clock and main queue, and checks when its message
 * changes and how far its line has scrolled. build() shows the banner, until() steps time forward
 * and logs index changes, and the tests compare that log with the expected times. Times given to
 * until() count from the fixture's creation, not from the previous call. No real waiting is
 * involved, so a minute of banner time passes quickly.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/promotion.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/running_text.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;
using platform::Nanoseconds;

const std::vector<std::string> kShort = {"One", "Two", "Three"};
const std::string kLong =
    "Work, play, and control your PC on the same network, from any room of the house, with every controller you own.";

// The banner on a dark page, with the test clock and main queue moved in
// 10 ms steps; each step records when the message on show changed.
class Banner : public test::LookFixture {
 protected:
  // The environment is set before the window is shown, so the first cycle already knows whether
  // motion is reduced. The extra 32 pixels are the page's margin of 16 on each side, and the final
  // runPending starts the work queued by showing.
  void build(std::vector<std::string> messages, int width = 900, bool reduceMotion = false) {
    promotion_ = new ZYLPromotion(std::move(messages));
    root_ = test::darkPage(promotion_, 16, true);
    setClientEnvironment(root_.get(), {kDefaultTextSize, reduceMotion});
    test::showAndGrab(*root_, QSize(width + 32, 120));
    queue_.runPending();
  }
  Nanoseconds elapsed() const { return clock_.now() - start_; }
  // The last step is shortened to land exactly on the target, and a target already passed only
  // runs pending work. A change is logged at the end of its step, so it can appear up to 10 ms
  // late.
  void until(Nanoseconds at) {
    queue_.runPending();
    while (elapsed() < at) {
      clock_.advance(std::min<Nanoseconds>(10ms, at - elapsed()));
      queue_.runPending();
      if (promotion_->index() != last_) {
        last_ = promotion_->index();
        changes_.push_back({elapsed(), last_});
      }
    }
  }
  void reduceMotion(bool on) { setClientEnvironment(root_.get(), {kDefaultTextSize, on}); }
  // The running text's overflow as it measured its line.
  double overflow() const {
    // Positive when the line is wider than the strip, and then equal to the distance it has to
    // slide.
    const auto& input = promotion_->runningText()->model().input();
    return input.textWidth - input.stripWidth;
  }

  struct Change {
    Nanoseconds at;
    std::size_t index;
  };
  // Order matters: the clock must exist before start_ reads it, and root_ comes later so that the
  // widgets are destroyed before the clock and the queue.
  platform::TestMainQueue queue_;
  platform::ScopedTestClock clock_;
  Nanoseconds start_ = clock_.now();
  // Borrowed: the page in root_ owns the banner.
  ZYLPromotion* promotion_ = nullptr;
  std::unique_ptr<QWidget> root_;
  std::size_t last_ = 0;
  std::vector<Change> changes_;
};

TEST_F(Banner, ShortMessagesStandTenSecondsEachAndWrap) {
  build(kShort);
  EXPECT_EQ(promotion_->message(), "One");
  EXPECT_TRUE(promotion_->marqueeComplete());
  until(31s);
  ASSERT_EQ(changes_.size(), 3U);
  for (std::size_t step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    // Changes are due at 10, 20 and 30 s and lead to indexes 1, 2 and 0, so the third one shows
    // the wrap.
    const auto due = 10s * static_cast<int>(step + 1);
    EXPECT_GE(changes_[step].at, due);
    EXPECT_LE(changes_[step].at, due + 100ms);
    EXPECT_EQ(changes_[step].index, (step + 1) % 3);
  }
  EXPECT_EQ(promotion_->message(), "One");
  EXPECT_EQ(promotion_->runningText()->accessibleName(), "One");
}

TEST_F(Banner, ALongMessageMovesOnWithinATenthOfTheSlidesEnd) {
  const QFont font = qtFont(ZYLDesign::font(11, ZYLFontWeight::regular));
  const double textWidth = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(kLong));
  // The strip 300 points narrower than the line (the banner's inset is 9 a side).
  build({kLong, "Two", "Three"}, static_cast<int>(textWidth) - 300 + 18);
  // Cutting the text width to a whole number loses less than a pixel, hence the tolerance of 1.
  ASSERT_NEAR(overflow(), 300, 1);
  // The slide ends after the opening pause plus the overflow divided by the scrolling speed.
  const auto end = kRunningTextPause + std::chrono::duration_cast<Nanoseconds>(
                                            std::chrono::duration<double>(overflow() / kRunningTextSpeed));
  // Still within the opening pause: the line has not moved, and no animation ticks for it.
  until(3s);
  EXPECT_FALSE(promotion_->marqueeComplete());
  EXPECT_EQ(promotion_->runningText()->paintedOffset(), 0);
  EXPECT_FALSE(promotion_->runningText()->ticking());
  until(6s);
  EXPECT_LT(promotion_->runningText()->paintedOffset(), 0);
  EXPECT_TRUE(promotion_->runningText()->ticking());
  until(20s);
  // Exactly one change fits: it comes after 13 s, and "Two" then stands for 10 s, which is past 20
  // s.
  ASSERT_EQ(changes_.size(), 1U);
  EXPECT_GE(changes_[0].at, end);
  EXPECT_LE(changes_[0].at, end + 100ms);
  EXPECT_GT(changes_[0].at, 13s);
  EXPECT_EQ(promotion_->message(), "Two");
  // The short one stands at 0 and nothing ticks.
  EXPECT_EQ(promotion_->runningText()->paintedOffset(), 0);
  EXPECT_FALSE(promotion_->runningText()->ticking());
}

TEST_F(Banner, OneMessageScrollsButNeverChanges) {
  build({kLong}, 400);
  until(60s);
  EXPECT_TRUE(changes_.empty());
  EXPECT_TRUE(promotion_->marqueeComplete());
  // The slide stops with the end of the line at the strip's right edge and stays there.
  EXPECT_NEAR(promotion_->runningText()->paintedOffset(), -overflow(), 1e-6);
  EXPECT_EQ(promotion_->runningText()->accessibleName().toStdString(), kLong);
}

TEST_F(Banner, ReducedMotionFromTheStartKeepsTheFirstMessageStill) {
  build({kLong, "Two", "Three"}, 400, true);
  EXPECT_TRUE(promotion_->marqueeComplete());
  // A minute is several times the usual 10 s, so the missing change shows that no cycle runs, not
  // that one is slow.
  until(60s);
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(promotion_->runningText()->paintedOffset(), 0);
  EXPECT_EQ(promotion_->message(), kLong);
}

TEST_F(Banner, HiddenDuringTheWaitKeepsTheIndex) {
  build(kShort);
  until(5s);
  promotion_->hide();
  // The wait would have ended at 10 s; while the banner is hidden it must not advance.
  until(40s);
  EXPECT_TRUE(changes_.empty());
  // Shown anew: a fresh 10 s from then.
  promotion_->show();
  queue_.runPending();
  // Shown again at 40 s, the banner is due at 50 s: nothing may change by 49 s, and one change
  // must have come by 50.1 s.
  until(49s);
  EXPECT_TRUE(changes_.empty());
  until(50100ms);
  ASSERT_EQ(changes_.size(), 1U);
  EXPECT_EQ(changes_[0].index, 1U);
}

TEST_F(Banner, ReduceMotionMidWaitAdvancesOnceAndSwitchedOffWaitsForTheNextShow) {
  build({"One", kLong, "Three"}, 400);
  until(5s);
  // Five seconds into the first wait: that wait still ends in one advance, but no further cycle
  // follows.
  reduceMotion(true);
  until(40s);
  ASSERT_EQ(changes_.size(), 1U);  // the cycle under way finished its advance
  EXPECT_EQ(changes_[0].index, 1U);
  EXPECT_EQ(promotion_->runningText()->paintedOffset(), 0);  // the long one stands still

  reduceMotion(false);
  until(50s);
  EXPECT_LT(promotion_->runningText()->paintedOffset(), 0);  // it scrolls now
  until(80s);
  EXPECT_EQ(changes_.size(), 1U);  // but no cycle runs
  promotion_->hide();
  promotion_->show();
  queue_.runPending();
  // The new cycle starts at 80 s, so its change comes at 90 s or later. Stopping at 99 s leaves no
  // room for another 10 s message to pass.
  until(99s);
  ASSERT_EQ(changes_.size(), 2U);
  EXPECT_GE(changes_[1].at, 90s);  // a full cycle from the new show
  EXPECT_EQ(changes_[1].index, 2U);
}

TEST_F(Banner, AListThatShrinksUnderTheBannerStillShowsAValidEntry) {
  build(kShort);
  until(20050ms);
  // Index 2 is now valid, and the list is about to shrink to one entry, so the banner has to cope
  // with an index past the end.
  ASSERT_EQ(promotion_->index(), 2U);
  promotion_->setMessages({"Only"});
  EXPECT_EQ(promotion_->message(), "Only");
  EXPECT_EQ(promotion_->runningText()->accessibleName(), "Only");
  // The cycle under way took three at its start and wraps once more; the
  // next one finds a single message and ends.
  until(60s);
  ASSERT_EQ(changes_.size(), 3U);
  EXPECT_EQ(changes_[2].index, 0U);
  EXPECT_EQ(promotion_->message(), "Only");
}

TEST_F(Banner, AnEmptyListShowsAnEmptyStrip) {
  build({});
  until(30s);
  EXPECT_EQ(promotion_->message(), "");
  EXPECT_TRUE(changes_.empty());
  // The 18-pixel line with an inset of 9 above and below makes 36, even with nothing to show.
  EXPECT_EQ(promotion_->height(), 36);
  EXPECT_EQ(promotion_->runningText()->geometry(), QRect(9, 9, promotion_->width() - 18, 18));
}

TEST_F(Banner, LooksLikeAGoldTintedStripWithAMistLineClippedWithoutEllipsis) {
  {
    // Reduced motion keeps the line at its start, so the picture does not depend on timing.
    build({kLong}, 360, true);
    const QImage shot = root_->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect strip(promotion_->mapTo(root_.get(), QPoint(0, 0)), promotion_->size());
    // Gold at 8 % over the dark page, inside the rounded corners.
    QColor fill = qtColor(ZYLDesign::gold);
    QColor page = qtColor(ZYLDesign::backgroundEnd);
    // Moves each channel 8 % of the way from the page to gold: a channel of 20 under one of 255
    // becomes 20 + 235 * 0.08 = 38.8, rounded to 39.
    const QColor expected(qRound(page.red() + (fill.red() - page.red()) * 0.08),
                          qRound(page.green() + (fill.green() - page.green()) * 0.08),
                          qRound(page.blue() + (fill.blue() - page.blue()) * 0.08));
    EXPECT_TRUE(test::near(test::pixelAt(shot, strip.topLeft() + QPoint(4, 18)), expected, 3));
    EXPECT_TRUE(test::near(test::pixelAt(shot, strip.topLeft() + QPoint(0, 0)), page, 3));  // the corner
    // The line runs into the strip's last text column: cut, not elided.
    const QRect text(promotion_->runningText()->mapTo(root_.get(), QPoint(0, 0)), promotion_->runningText()->size());
    bool inkAtEnd = false;
    for (int y = text.top(); y <= text.bottom(); ++y) {
      // Looks at 25 columns, because the last one alone could fall in a gap between letters. The
      // gold tint raises lightness by about 20 at most, so the threshold of 40 only accepts text.
      for (int x = text.right() - 24; x <= text.right(); ++x) {
        if (test::pixelAt(shot, QPointF(x, y)).lightness() > page.lightness() + 40) inkAtEnd = true;
      }
    }
    EXPECT_TRUE(inkAtEnd);
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "promotion-long"));
  }
}

}  // namespace
}  // namespace zyl::ui
