/*
 * Drives one limiter with a hand-moved test clock to pin its fixed window of five attempts per 60
 * s, then lets many threads race on another to show the allowance is shared.
 */
#include "stream-core/pairing/pairing_attempt_limiter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

TEST(PairingAttemptLimiter, FiveAttemptsPerWindowFromItsFirstAttempt) {
  platform::ScopedTestClock clock;
  ZYLPairingAttemptLimiter limiter;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EXPECT_TRUE(limiter.allowAttempt()) << attempt;
    clock.advance(10s);
  }
  // At 50 s: the sixth is refused, and refused attempts do not move the window.
  EXPECT_FALSE(limiter.allowAttempt());
  clock.advance(9999ms);
  EXPECT_FALSE(limiter.allowAttempt());
  clock.advance(1ms);  // 60 s after the first attempt
  // The window ends at exactly 60 s, not after it, and the next one opens with a full allowance of
  // five.
  for (int attempt = 1; attempt <= 5; ++attempt) EXPECT_TRUE(limiter.allowAttempt()) << attempt;
  EXPECT_FALSE(limiter.allowAttempt());
}

TEST(PairingAttemptLimiter, ConcurrentAttemptsAreCountedOnce) {
  platform::ScopedTestClock clock;
  ZYLPairingAttemptLimiter limiter;
  std::atomic<int> allowed{0};
  {
    // Leaving this inner scope joins all 16 jthreads, so the count is final when read. Their 64
    // calls fall in one window because nothing advances the clock.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 16; ++i) {
      threads.emplace_back([&] {
        for (int j = 0; j < 4; ++j) {
          if (limiter.allowAttempt()) ++allowed;
        }
      });
    }
  }
  EXPECT_EQ(allowed.load(), 5);
}

}  // namespace
}  // namespace zyl::core
