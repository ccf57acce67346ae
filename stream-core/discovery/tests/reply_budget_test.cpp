#include "stream-core/discovery/reply_budget.hpp"

#include <gtest/gtest.h>

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

TEST(ReplyBudget, AFewRepliesToOneSourceAndAFewMoreToAllInEachWindow) {
  platform::ScopedTestClock clock;
  ZYLReplyBudget budget({2, 3, 1s, 8});
  EXPECT_TRUE(budget.take(1));
  EXPECT_TRUE(budget.take(1));
  EXPECT_FALSE(budget.take(1)) << "the source's share of the window";
  EXPECT_TRUE(budget.take(2));
  EXPECT_FALSE(budget.take(3)) << "all sources' share of the window";
  clock.advance(999ms);
  EXPECT_FALSE(budget.take(3));
  clock.advance(1ms);
  EXPECT_TRUE(budget.take(1));
  EXPECT_TRUE(budget.take(3));
}

TEST(ReplyBudget, AFullTableOfSourcesTakesNoNewOneUntilAWindowEnds) {
  platform::ScopedTestClock clock;
  ZYLReplyBudget budget({1, 100, 1s, 2});
  EXPECT_TRUE(budget.take(1));
  EXPECT_TRUE(budget.take(2));
  EXPECT_FALSE(budget.take(3)) << "a forged source per probe is not remembered without end";
  clock.advance(1s);
  EXPECT_TRUE(budget.take(3));
  EXPECT_TRUE(budget.take(1));
  EXPECT_FALSE(budget.take(4));
}

}  // namespace
}  // namespace zyl::core
