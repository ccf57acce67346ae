#pragma once
// The transport's I/O runtime: one asio io_context for the process, run by a
// small pool of threads started on first use. Connections and listeners do
// their socket work on strands of it; callers block in their own threads.
// Timers run on the platform's monotonic clock, so a ScopedTestClock drives
// the transport's time-outs in tests.
#include <chrono>
#include <cstdint>

#include <asio/basic_waitable_timer.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

namespace zyl::platform {

asio::io_context& ioContext();
// True on the runtime's own threads, where nothing may block.
bool onIoThread();

using Strand = asio::strand<asio::io_context::executor_type>;
inline Strand newStrand() { return asio::make_strand(ioContext()); }

struct MonotonicClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

// The reactor wakes at least this often while a timer is pending, so a test
// clock that jumps ahead is noticed.
struct MonotonicWaitTraits {
  static constexpr MonotonicClock::duration kLongestWait = std::chrono::milliseconds(100);
  static MonotonicClock::duration to_wait_duration(const MonotonicClock::duration& d) {
    return d < kLongestWait ? d : kLongestWait;
  }
  static MonotonicClock::duration to_wait_duration(const MonotonicClock::time_point& t) {
    return to_wait_duration(t - MonotonicClock::now());
  }
};

using MonotonicTimer = asio::basic_waitable_timer<MonotonicClock, MonotonicWaitTraits>;

}  // namespace zyl::platform
