// Packetizing frames into media datagrams and parsing datagrams back.
// Allocations are counted through the global operator new so that the
// "one buffer per frame, nothing per fragment" rule shows in the figures.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/protocol/media_packetizer.hpp"

namespace {

// Times splitting a frame into datagrams and parsing one datagram back, while a process-wide
// counter in the replaced operator new records allocations. Both benchmarks build their input from
// the same capability and token before their timed loops. The packetizing run hands each datagram
// to a callback that only counts and samples it, then turns the counter's growth into allocations
// per frame.
std::atomic<std::size_t> gAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
  // Relaxed order is enough: the value is only a tally, and no other data is published through it.
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, so a zero size asks for one byte; null then always means failure.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zyl::core::Bytes;
using zyl::core::ByteView;
using zyl::core::ZYLCapability;
using zyl::core::ZYLCapabilityFlags;
using zyl::core::ZYLMediaDatagram;
using zyl::core::ZYLMediaPacketizer;

constexpr std::uint64_t kToken = 0x1234567890ABCDEF;

ZYLCapability playerCapability() {
  return ZYLCapability({.flags = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort,
                        .videoPort = 50000,
                        .audioPort = 50001,
                        .maximumDatagram = 1400,
                        .sessionToken = kToken,
                        .pcSlices = 1});
}

Bytes frameOf(std::size_t size) {
  Bytes frame(size);
  // The cast keeps the low eight bits: index 2 gives 262, stored as 6. As 131 is odd, the pattern
  // repeats only after 256 bytes.
  for (std::size_t i = 0; i < size; ++i) frame[i] = static_cast<std::uint8_t>(i * 131);
  return frame;
}

void BM_PacketizeVideo(benchmark::State& state) {
  const ZYLCapability capability = playerCapability();
  const Bytes frame = frameOf(static_cast<std::size_t>(state.range(0)));
  const int overhead = static_cast<int>(zyl::core::kSealingOverhead);
  std::size_t datagrams = 0;
  std::uint64_t checksum = 0;
  const ZYLMediaPacketizer::Send send = [&](ByteView datagram) {
    ++datagrams;
    // Reading one byte per datagram gives the callback a result that depends on the output; it
    // needs a non-empty datagram.
    checksum += datagram.back();
  };
  std::uint32_t sequence = 0;
  std::uint32_t frameID = 0;
  // Taken after the frame, capability and callback exist, so their allocations stay out of the
  // figure.
  const std::size_t allocationsBefore = gAllocations.load();
  for (auto _ : state) {
    ZYLMediaPacketizer::video(frame, frameID++, sequence, 1000, false, capability, overhead, send);
    // The next frame starts after the numbers this one used, so the count must get the same size,
    // capability and overhead as the call above.
    sequence += ZYLMediaPacketizer::videoFragmentCount(frame.size(), capability, overhead);
  }
  // Read before the counters below are filled, since adding map entries allocates too.
  const double allocations = static_cast<double>(gAllocations.load() - allocationsBefore);
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
  // Rate plus invert gives seconds per datagram: 1000 datagrams in 1 ms show as 1 µs.
  state.counters["per_datagram"] = benchmark::Counter(static_cast<double>(datagrams), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] = allocations / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PacketizeVideo)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20);

void BM_ParseMediaDatagram(benchmark::State& state) {
  const ZYLCapability capability = playerCapability();
  Bytes datagram;
  // The callback overwrites the buffer on each call, so with several fragments the last one is
  // what gets parsed.
  ZYLMediaPacketizer::video(frameOf(1360), 7, 99, 1000, true, capability, 0,
                            [&](ByteView bytes) { datagram.assign(bytes.begin(), bytes.end()); });
  for (auto _ : state) {
    ZYLMediaDatagram parsed = ZYLMediaDatagram::parse(datagram, kToken);
    benchmark::DoNotOptimize(parsed.payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datagram.size()));
  state.counters["per_datagram"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseMediaDatagram);

}  // namespace
