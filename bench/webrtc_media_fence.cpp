// The media fence's RTP packet gate, once per packet: outgoing on a host
// that recorded 4,096 sent frames, incoming on a player that accepted a
// boundary (ns per packet, allocations per packet, to be 0). Anchor: a
// plain std::unordered_map lookup of the same (payload type, timestamp)
// keys. Allocations are counted through the global operator new.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "webrtc-peer/media_fence.hpp"

namespace {
// Constant-initialized, so allocations made while other globals are being constructed are already
// counted correctly.
std::atomic<std::size_t> gAllocations{0};
}  // namespace

// Replaces the global allocator for the whole program. The default array and nothrow forms call
// this one, so they are counted too. A zero size becomes 1 because malloc(0) may return null,
// which would be mistaken for exhaustion.
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zyl::internet::webrtc::MediaFence;

constexpr std::int32_t kVideo = 102;
constexpr std::int32_t kOpus = 111;
constexpr std::uint32_t kStep = 3000;  // 90 kHz at 30 frames per second

// Builds a 1200-byte packet with only the header fields set here: version 2 (0x80), the payload
// type with the marker bit clear, and the timestamp in network byte order. Timestamp 9000 (0x2328)
// gives bytes 4 to 7 as 00 00 23 28.
std::vector<std::uint8_t> rtp(std::int32_t payload, std::uint32_t timestamp) {
  std::vector<std::uint8_t> packet(1200, 0);
  packet[0] = 0x80;
  packet[1] = static_cast<std::uint8_t>(payload);
  packet[4] = static_cast<std::uint8_t>(timestamp >> 24);
  packet[5] = static_cast<std::uint8_t>(timestamp >> 16);
  packet[6] = static_cast<std::uint8_t>(timestamp >> 8);
  packet[7] = static_cast<std::uint8_t>(timestamp);
  return packet;
}

// Timestamps run 9000, 12000, 15000 and so on, the same series that the outgoing benchmark records
// and the map is filled with.
std::vector<std::vector<std::uint8_t>> recorded_packets() {
  std::vector<std::vector<std::uint8_t>> packets;
  for (std::uint32_t n = 0; n < MediaFence::kRecordedFrames; ++n) packets.push_back(rtp(kVideo, 9000 + n * kStep));
  return packets;
}

void configure(MediaFence& fence) {
  fence.effects = [] { return true; };
  fence.codecs({{"H264", kVideo, {}}}, true);
  fence.codecs({{"opus", kOpus, {}}}, false);
  fence.resume();
}

void report(benchmark::State& state, std::size_t before, std::size_t passed) {
  // Since C++17 the right side of an assignment is evaluated first, so the total is read before
  // this counter's own map entry allocates.
  state.counters["allocs_per_packet"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["passed"] = static_cast<double>(passed) / static_cast<double>(state.iterations());
}

void BM_FenceOutgoing(benchmark::State& state) {
  MediaFence fence(true);
  configure(fence);
  // Acknowledges the boundary from inside the callback, so no second peer is needed; it is set
  // before the first frame is handed over.
  fence.boundary = [&fence](const MediaFence::Boundary& sent) { fence.acknowledge(sent); };
  const auto now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count() + 1000;
  fence.frame({kOpus, 480, true, now_us, false}, false);
  // One step before 9000, so this frame matches none of the benchmark's packets.
  fence.frame({kVideo, 6000, true, now_us, true}, true);
  for (std::uint32_t n = 0; n < MediaFence::kRecordedFrames; ++n) {
    fence.frame({kVideo, 9000 + n * kStep, true, now_us, n == 0}, true);
  }
  const auto packets = recorded_packets();
  std::size_t index = 0;
  std::size_t passed = 0;
  // Read after the packets and frames are set up, so their allocations stay out of the result.
  const auto before = gAllocations.load();
  for (auto _ : state) {
    const auto& packet = packets[index++ % packets.size()];
    passed += fence.packet(packet.data(), packet.size(), true) ? 1 : 0;
  }
  report(state, before, passed);
}
BENCHMARK(BM_FenceOutgoing);

void BM_FenceIncoming(benchmark::State& state) {
  MediaFence fence(true);
  configure(fence);
  // The video boundary is the first packet's timestamp, so no packet in the ring precedes it.
  fence.receive_boundary({1, kVideo, 9000, kOpus, 480});
  const auto packets = recorded_packets();
  std::size_t index = 0;
  std::size_t passed = 0;
  const auto before = gAllocations.load();
  for (auto _ : state) {
    const auto& packet = packets[index++ % packets.size()];
    passed += fence.packet(packet.data(), packet.size(), false) ? 1 : 0;
  }
  report(state, before, passed);
}
BENCHMARK(BM_FenceIncoming);

void BM_AnchorUnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::uint64_t, std::uint32_t> frames;
  for (std::uint32_t n = 0; n < MediaFence::kRecordedFrames; ++n) {
    // The payload type sits above the 32 timestamp bits, so the two cannot overlap.
    frames[(std::uint64_t{kVideo} << 32) | (9000 + n * kStep)] = 1;
  }
  const auto packets = recorded_packets();
  std::size_t index = 0;
  std::size_t passed = 0;
  const auto before = gAllocations.load();
  for (auto _ : state) {
    const auto& packet = packets[index++ % packets.size()];
    const std::uint32_t timestamp = (static_cast<std::uint32_t>(packet[4]) << 24) |
                                    (static_cast<std::uint32_t>(packet[5]) << 16) |
                                    (static_cast<std::uint32_t>(packet[6]) << 8) | packet[7];
    // The mask drops the marker bit, which shares this byte with the 7-bit payload type.
    const auto found = frames.find((std::uint64_t{static_cast<std::uint8_t>(packet[1] & 0x7F)} << 32) | timestamp);
    passed += found != frames.end() && found->second == 1 ? 1 : 0;
  }
  report(state, before, passed);
}
BENCHMARK(BM_AnchorUnorderedMapLookup);

}  // namespace
