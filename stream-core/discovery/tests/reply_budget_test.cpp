#include "stream-core/discovery/reply_budget.hpp"

#include <arpa/inet.h>

#include <string>

#include <gtest/gtest.h>

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

std::uint32_t address(const std::string& text) {
  in_addr parsed{};
  ::inet_pton(AF_INET, text.c_str(), &parsed);
  return parsed.s_addr;
}

TEST(ReplyBudget, ANeighbourhoodGetsItsShareOfEachWindowAllOfThemTogetherTheirs) {
  platform::ScopedTestClock clock;
  ZYLReplyBudget budget({3, 1, 4, 4, 1s});
  EXPECT_TRUE(budget.take(address("10.0.1.1")));
  EXPECT_TRUE(budget.take(address("10.0.1.2")));
  EXPECT_TRUE(budget.take(address("10.0.1.200")));
  EXPECT_FALSE(budget.take(address("10.0.1.3"))) << "one /24 shares one share";
  EXPECT_TRUE(budget.take(address("10.0.2.1")));
  EXPECT_FALSE(budget.take(address("10.0.3.1"))) << "all neighbourhoods' share of the window";
  clock.advance(999ms);
  EXPECT_FALSE(budget.take(address("10.0.3.1")));
  clock.advance(1ms);
  EXPECT_TRUE(budget.take(address("10.0.1.1")));
  EXPECT_TRUE(budget.take(address("10.0.3.1")));
}

// Flooders in many neighbourhoods probing without pause spend the extras,
// never the first replies of those that probe once.
TEST(ReplyBudget, EveryNeighbourhoodsFirstReplyComesBeforeAnyonesExtraOnes) {
  platform::ScopedTestClock clock;
  ZYLReplyBudget budget;  // the responders' own limits
  const auto& limits = ZYLReplyBudget::kResponder;
  for (int window = 0; window < 3; ++window) {
    std::size_t floodReplies = 0;
    // 32 flooders, 20 probes each, interleaved as they would arrive.
    for (int probe = 0; probe < 20; ++probe)
      for (int flooder = 1; flooder <= 32; ++flooder)
        floodReplies += budget.take(address("10.1." + std::to_string(flooder) + ".9")) ? 1 : 0;
    EXPECT_TRUE(budget.take(address("192.168.1.20"))) << "the scanning player, window " << window;
    EXPECT_EQ(floodReplies, 32 * limits.first + limits.extras) << "window " << window;
    clock.advance(limits.window);
  }
}

}  // namespace
}  // namespace zyl::core
