#pragma once
// The video stream's pacing at the session's wire rate: up to one
// millisecond's worth of bytes leave back to back, then each further burst
// waits until the bytes before it would have left at that rate. A plain
// value; its owner serializes it (the sender's video lock).
#include <cstdint>

namespace zyl::host {

struct ZYLPacketPacer {
  std::uint64_t groupLimit = 0;          // bytes that may leave back to back
  std::uint64_t nanosecondsPerByte = 0;  // at the wire rate
  std::uint64_t next = 0;                // monotonic ns at which the schedule is free again
  std::uint64_t groupBytes = 0;          // bytes in the current burst

  // The pacer of a wire rate in Mbit/s (at least 1).
  static ZYLPacketPacer forWireRate(std::int64_t wireBitrateMbps);

  static constexpr std::uint64_t kMaximumWaitMicros = 1'000'000;

  // Places one datagram of `bytes` at monotonic time `now` and returns how
  // long the caller must sleep before sending it, in microseconds (0: at
  // once; never above one second).
  std::uint64_t schedule(std::uint64_t bytes, std::uint64_t now);

  // Starts the schedule afresh at `now` (capture resumed after a stall).
  void restart(std::uint64_t now) {
    next = now;
    groupBytes = 0;
  }
};

}  // namespace zyl::host
