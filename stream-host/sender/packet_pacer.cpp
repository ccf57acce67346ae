/*
 * Turns a wire rate into a burst size and a time per byte, then spaces datagrams by moving `next`
 * forward on each call.
 */
#include "stream-host/sender/packet_pacer.hpp"

#include <algorithm>
#include <limits>

namespace zyl::host {

ZYLPacketPacer ZYLPacketPacer::forWireRate(std::int64_t wireBitrateMbps) {
  // Saturates instead of wrapping for absurd rates.
  constexpr std::uint64_t kHighestMbps = std::numeric_limits<std::uint64_t>::max() / 1'000'000;
  const auto mbps = std::min(static_cast<std::uint64_t>(std::max<std::int64_t>(wireBitrateMbps, 1)), kHighestMbps);
  const std::uint64_t bitsPerSecond = mbps * 1'000'000;
  ZYLPacketPacer pacer;
  // 100 Mbit/s gives 12,500 bytes per burst and, below, 80 ns per byte.
  pacer.groupLimit = bitsPerSecond / 8'000;
  pacer.nanosecondsPerByte = bitsPerSecond < 4'000'000'000 ? 8'000'000'000 / bitsPerSecond : 1;
  return pacer;
}

std::uint64_t ZYLPacketPacer::schedule(std::uint64_t bytes, std::uint64_t now) {
  std::uint64_t start = next;
  if (now >= next) {
    groupBytes = 0;
    start = now;
  }
  std::uint64_t waitMicros = 0;
  // The limit is tested before adding: with 12,500, eleven 1,200-byte datagrams leave at once
  // (13,200 bytes) and the twelfth waits.
  if (groupBytes < groupLimit) {
    groupBytes += bytes;
  } else {
    waitMicros = std::min((start - now + 999) / 1'000, kMaximumWaitMicros);
    groupBytes = bytes;
  }
  next = start + bytes * nanosecondsPerByte;
  return waitMicros;
}

}  // namespace zyl::host
