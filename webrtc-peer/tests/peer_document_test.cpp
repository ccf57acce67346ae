/*
 * Checks the limits that bound a peer's work and text. The task budget counts waiting tasks and
 * their bytes until they are settled, event text has one length limit per connection kind, and C
 * strings are read up to a given maximum. Each test goes to the limit and one step beyond.
 */
#include "webrtc-peer/peer_document.hpp"
#include "webrtc-peer/task_budget.hpp"

#include <gtest/gtest.h>

namespace zyl::internet::webrtc {
namespace {

TEST(TaskBudget, RefusesThe257thTaskAndTextPastFourMebibytes) {
  TaskBudget budget;
  int handed = 0;
  EXPECT_FALSE(budget.admit(0, [&] { ++handed; })) << "nothing is admitted before the thread exists";
  budget.open();
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(budget.admit(0, [&] { ++handed; }));
  EXPECT_FALSE(budget.admit(0, [&] { ++handed; }));
  // The callable runs inside admit, and the refusals before open and at the 257th task ran none:
  // 256 calls, not 258.
  EXPECT_EQ(handed, 256);
  for (int i = 0; i < 256; ++i) budget.settle(0);

  ASSERT_TRUE(budget.admit(TaskBudget::kMaximumBytes - 10, [] {}));
  // With 10 bytes left, 11 are refused and charge nothing, as the 10 admitted two lines below
  // still fit.
  EXPECT_FALSE(budget.admit(11, [] {})) << "a description past the byte budget";
  EXPECT_TRUE(budget.admit(0, [] {})) << "an uncharged open still fits";
  EXPECT_TRUE(budget.admit(10, [] {}));
  budget.settle(TaskBudget::kMaximumBytes - 10);
  EXPECT_TRUE(budget.admit(100, [] {}));

  budget.close();
  EXPECT_FALSE(budget.admit(0, [&] { ++handed; }));
  EXPECT_FALSE(budget.admit_unbounded([&] { ++handed; }));
  EXPECT_EQ(handed, 256);
}

TEST(EventText, DeliversUpToTheConnectionLimit) {
  // The envelope is 22 bytes, so a pad of size - 22 letters makes the text exactly size bytes
  // long.
  const std::string envelope = R"({"event":"x","pad":""})";
  const auto event = [&](std::size_t size) {
    return platform::Json{{"event", "x"}, {"pad", std::string(size - envelope.size(), 'a')}};
  };
  EXPECT_EQ(event_text(event(kInternetEventLimit), false).size(), kInternetEventLimit);
  EXPECT_THROW(event_text(event(kInternetEventLimit + 1), false), std::invalid_argument);
  EXPECT_EQ(event_text(event(kLocalEventLimit), true).size(), kLocalEventLimit);
  EXPECT_THROW(event_text(event(kLocalEventLimit + 1), true), std::invalid_argument);
  EXPECT_EQ(event_text({{"reason", "LOCAL_CANCELLED"}, {"event", "closed"}}, false),
            R"({"event":"closed","reason":"LOCAL_CANCELLED"})");
  // The byte 0xff occurs in no valid UTF-8 text.
  EXPECT_THROW(event_text({{"event", "x"}, {"bad", "\xff"}}, false), platform::JsonError);
}

TEST(BoundedText, TakesOneToMaximumBytesBeforeTheNul) {
  const std::string sixteen(16, 't');
  const std::string seventeen(17, 't');
  EXPECT_EQ(bounded(sixteen.c_str(), 16), sixteen);
  EXPECT_EQ(bounded("offer", 16), "offer");
  EXPECT_THROW(bounded(seventeen.c_str(), 16), std::invalid_argument);
  EXPECT_THROW(bounded("", 16), std::invalid_argument);
  EXPECT_THROW(bounded(nullptr, 16), std::invalid_argument);
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_THROW(bounded(unterminated, 3), std::invalid_argument) << "reads no further than maximum + 1";
}

}  // namespace
}  // namespace zyl::internet::webrtc
