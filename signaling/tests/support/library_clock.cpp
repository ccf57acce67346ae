// Exported by the loopback build of the library only: its clocks stand
// still from the first call on and move when the tests say, so deadline
// tests need no sleeping.
#include <cstdint>

#include "platform/clock.hpp"

extern "C" __attribute__((visibility("default"))) void zyl_signaling_test_advance(std::int64_t milliseconds) {
  static zyl::platform::ScopedTestClock clock(zyl::platform::monotonicNow());
  clock.advance(std::chrono::milliseconds(milliseconds));
}
