// The video receive pipeline per datagram: opening (in place), replay
// window, parity collection (and recovery in the lossy case), frame assembly
// and the per-frame decisions up to handing the frame's pieces to the
// decoder (decoding itself excluded). Streams of 60 frames per second at
// 20 Mbit/s, 200 Mbit/s and 1 Gbit/s, clear and sealed, in 1,400-byte
// datagrams of 10 + 2 parity blocks as the tests' host sends them.
//
// Each datagram is copied into a receive slot before the timed part, as
// the socket read does; the bare AES-128-GCM opening of the same datagrams
// is the anchor of the sealed cases. A pass before the timing checks that
// every frame reaches the decoder double intact (count, size and
// checksum); the timed passes check count and size.
#include <arpa/inet.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/comparison.hpp"
#include "platform/clock.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"
#include "stream-core/receiver/video_pipeline.hpp"

namespace {

using namespace zyl;

constexpr std::uint64_t kToken = 0x1020304050607080;
const core::Bytes kKey(16, 0x42);

struct StreamCase {
  const char* rate;
  std::size_t frameBytes;  // a 60 frames per second stream of that rate
  bool sealed;
  bool lossy;  // one data shard lost in every block
};

// FNV-1a over the joined pieces.
std::uint64_t checksum(std::span<const core::ByteView> pieces) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const core::ByteView piece : pieces) {
    for (const std::uint8_t byte : piece) hash = (hash ^ byte) * 1099511628211ull;
  }
  return hash;
}

struct CountingStream final : core::ZYLVideoPipeline::Stream {
  void recordFeedbackAddress(const sockaddr_storage&, socklen_t) override {}
  void sendPing() override {}
  void sendIDR(std::uint32_t) override {}
  void sendReferenceInvalidation(std::uint32_t, std::uint32_t) override {}
  void sendPerformance(std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t) override {}
  void sendNetwork(std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t) override {}
  core::ZYLOpusPlayer::PlaybackSnapshot currentAudioSnapshot() override { return {0, 0, 0}; }
  std::int64_t audioVideoDriftMicros() override { return 0; }
  bool decode(std::span<const core::ByteView> frame, std::uint64_t) override {
    ++frames;
    std::size_t size = 0;
    for (const core::ByteView piece : frame) size += piece.size();
    if (size != expectedSize) ++wrong;
    if (verify && checksum(frame) != expectedChecksum) ++wrong;
    return true;
  }
  void invalidateDecoder() override {}
  codec::ZYLHardwareDecoderQueueSnapshot queueSnapshot() override { return {}; }
  void statistics(const core::ZYLStreamStatistics&) override {}

  std::size_t expectedSize = 0;
  std::uint64_t expectedChecksum = 0;
  bool verify = false;
  std::int64_t frames = 0;
  std::int64_t wrong = 0;
};

// A stream's datagrams, frame after frame, with ids that keep rising, handed
// out in batches small enough to stay in the cache with their slots, as a
// datagram just read from the socket is.
class Feed {
 public:
  static constexpr std::size_t batch = 256;

  explicit Feed(const StreamCase& c)
      : case_(c), host_({.token = kToken, .key = kKey, .sealed = c.sealed, .dataShards = 10, .parityShards = 2}) {
    frame_.resize(c.frameBytes);
    std::uint32_t x = 12345;
    for (auto& b : frame_) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
  }

  const core::Bytes& frame() const { return frame_; }
  // Frames whose last datagram has been handed out.
  std::int64_t framesOut() const { return framesOut_; }

  // The next datagrams; those of a frame may span batches.
  const std::vector<core::Bytes>& next() {
    batch_.clear();
    while (batch_.size() < batch) {
      if (next_ == pending_.size()) refill();
      batch_.push_back(std::move(pending_[next_++]));
      if (next_ == pending_.size()) ++framesOut_;
    }
    return batch_;
  }

 private:
  void refill() {
    pending_.clear();
    next_ = 0;
    ++frameID_;
    auto sent = host_.video(frame_, frameID_, frameID_ * 16'667ULL, 1);
    // Each block: its data shards, then 2 parity shards; in the lossy case its first data shard goes missing.
    std::size_t dataLeft = (frame_.size() + 1'295) / 1'296;
    std::size_t at = 0;
    while (at < sent.size()) {
      const std::size_t data = std::min<std::size_t>(dataLeft, 10);
      for (std::size_t k = 0; k < data + 2; ++k, ++at) {
        if (!(case_.lossy && k == 0)) pending_.push_back(std::move(sent[at]));
      }
      dataLeft -= data;
    }
  }

  StreamCase case_;
  test::HostMediaSender host_;
  core::Bytes frame_;
  std::uint32_t frameID_ = 0;
  std::vector<core::Bytes> pending_;
  std::size_t next_ = 0;
  std::vector<core::Bytes> batch_;
  std::int64_t framesOut_ = 0;
};

sockaddr_storage loopback() {
  sockaddr_storage source{};
  auto& in = reinterpret_cast<sockaddr_in&>(source);
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return source;
}

void setPerDatagram(benchmark::State& state, std::int64_t count, std::int64_t bytes) {
  state.counters["ns_per_datagram"] =
      benchmark::Counter(static_cast<double>(count) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["gbit_per_core"] = benchmark::Counter(static_cast<double>(bytes) * 8e-9, benchmark::Counter::kIsRate);
}

// Runs `body` on batch after batch of the feed, outside the batches' making,
// and sets the per-datagram counters.
template <typename Body>
void timeBatches(benchmark::State& state, Feed& feed, Body body) {
  std::int64_t count = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto& datagrams = feed.next();
    for (const auto& datagram : datagrams) bytes += static_cast<std::int64_t>(datagram.size());
    count += static_cast<std::int64_t>(datagrams.size());
    state.ResumeTiming();
    body(datagrams);
  }
  setPerDatagram(state, count, bytes);
}

// Each datagram is copied into a slot, as the socket read puts it there, and received.
void receiveStream(benchmark::State& state, StreamCase c) {
  platform::ScopedTestClock clock;
  Feed feed(c);
  CountingStream stream;
  stream.expectedSize = c.frameBytes;
  stream.expectedChecksum = checksum(std::array{core::ByteView(feed.frame())});
  core::ZYLVideoPipeline pipeline(
      {.token = kToken, .keyring = core::ZYLMediaKeyring::create(kKey), .encrypted = c.sealed, .targetFPS = 60},
      stream, std::make_shared<core::ZYLRenderTiming>(), 0);
  const sockaddr_storage source = loopback();
  std::size_t received = 0;
  const auto receive = [&](const std::vector<core::Bytes>& datagrams) {
    for (const auto& datagram : datagrams) {
      if (++received % 300 == 0) clock.advance(std::chrono::milliseconds(1));
      auto slot = pipeline.slots().take();
      std::memcpy(slot.data(), datagram.data(), datagram.size());
      const double now = std::chrono::duration<double>(clock.now()).count();
      benchmark::DoNotOptimize(pipeline.receive(std::move(slot), datagram.size(), source, sizeof(sockaddr_in), now));
    }
  };

  // Every frame of a first stretch arrives intact, checksum included.
  stream.verify = true;
  while (feed.framesOut() < 3) receive(feed.next());
  if (stream.frames != feed.framesOut() || stream.wrong != 0) {
    state.SkipWithError("a frame did not reach the decoder intact");
    return;
  }
  stream.verify = false;

  timeBatches(state, feed, receive);
  // Frames still being assembled have their last datagram in the feed's hands, or just passed.
  if (stream.wrong != 0 || stream.frames + 1 < feed.framesOut()) state.SkipWithError("frames lost or cut");
}

// The socket read's stand-in alone: a slot and a copy into it. Each slot is
// held while a frame's worth of datagrams goes by, as the pipeline holds it,
// so the copy writes into memory as cold as the socket read would find it.
void copyIntoSlots(benchmark::State& state, StreamCase c) {
  Feed feed(c);
  core::ZYLReceiveSlots slots;
  const std::size_t perFrame = (c.frameBytes + 1'295) / 1'296 * 12 / 10 + 2;
  std::vector<core::ZYLReceiveSlots::Handle> held(perFrame);
  std::size_t next = 0;
  timeBatches(state, feed, [&](const std::vector<core::Bytes>& datagrams) {
    for (const auto& datagram : datagrams) {
      auto slot = slots.take();
      std::memcpy(slot.data(), datagram.data(), datagram.size());
      benchmark::DoNotOptimize(slot.data());
      held[next] = std::move(slot);  // lets go of the slot taken a frame ago
      next = next + 1 == perFrame ? 0 : next + 1;
    }
  });
}

// The anchor of the sealed cases: AES-128-GCM opening of the same datagrams
// with one reused context, nothing else.
void bareOpen(benchmark::State& state, StreamCase c) {
  Feed feed(c);
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  EVP_CipherInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, kKey.data(), nullptr, 0);
  std::vector<std::uint8_t> out(2048);
  timeBatches(state, feed, [&](const std::vector<core::Bytes>& datagrams) {
    for (const auto& d : datagrams) {
      std::uint8_t nonce[12] = {0, 0, 0, d[4]};
      std::copy(d.begin() + 8, d.begin() + 16, nonce + 4);
      std::uint8_t tag[16];
      std::copy(d.end() - 16, d.end(), tag);
      int written = 0;
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, nullptr, nonce, 0);
      EVP_CipherUpdate(context.get(), nullptr, &written, d.data(), 16);
      EVP_CipherUpdate(context.get(), out.data(), &written, d.data() + 16, static_cast<int>(d.size() - 32));
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tag);
      if (EVP_CipherFinal_ex(context.get(), tag, &written) != 1) state.SkipWithError("tag did not verify");
      benchmark::DoNotOptimize(out.data());
    }
  });
}

const StreamCase kRates[] = {
    {"20 Mbit/s", 41'667, false, false},
    {"200 Mbit/s", 416'667, false, false},
    {"1 Gbit/s", 2'083'333, false, false},
};

std::string nameOf(const char* what, const StreamCase& c) {
  return std::string(what) + "/" + c.rate + (c.lossy ? "/a data shard lost per block" : "");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<StreamCase> cases;
  for (const StreamCase& rate : kRates) {
    cases.push_back(rate);
    cases.push_back({rate.rate, rate.frameBytes, true, false});
  }
  cases.push_back({"200 Mbit/s", 416'667, true, true});
  for (const StreamCase& c : cases) {
    benchmark::RegisterBenchmark(nameOf(c.sealed ? "sealed" : "clear", c).c_str(), receiveStream, c);
    benchmark::RegisterBenchmark(nameOf(c.sealed ? "sealed_copy_only" : "clear_copy_only", c).c_str(), copyIntoSlots, c);
    if (c.sealed) benchmark::RegisterBenchmark(nameOf("bare_open", c).c_str(), bareOpen, c);
  }
  return bench::runComparisons(argc, argv, {}, [&](const bench::MedianReporter& reporter) {
    std::printf("\nper datagram, medians: whole = copy into the slot and receive; own = whole minus the\n"
                "copy and, sealed, minus the bare cipher on the same datagrams; vs bare = the bare cipher over\n"
                "the receive without the copy (1.0: the pipeline costs nothing beyond the cipher); Gbit/s of\n"
                "datagrams per core\n");
    std::printf("%-46s %8s %8s %8s %8s %8s %8s %10s\n", "case", "whole", "copy", "cipher", "own", "own/ciph",
                "vs bare", "Gbit/s");
    for (const StreamCase& c : cases) {
      const std::string name = nameOf(c.sealed ? "sealed" : "clear", c);
      const double whole = reporter.medianCounter(name, "ns_per_datagram");
      const double copy = reporter.medianCounter(nameOf(c.sealed ? "sealed_copy_only" : "clear_copy_only", c),
                                                 "ns_per_datagram");
      const double bare = c.sealed ? reporter.medianCounter(nameOf("bare_open", c), "ns_per_datagram") : 0;
      const double own = whole - copy - bare;
      const double rate = reporter.medianCounter(name, "gbit_per_core");
      if (c.sealed) {
        std::printf("%-46s %8.1f %8.1f %8.1f %8.1f %8.2f %8.2f %10.1f\n", name.c_str(), whole, copy, bare, own,
                    own / bare, bare / (whole - copy), rate);
      } else {
        std::printf("%-46s %8.1f %8.1f %8s %8.1f %8s %8s %10.1f\n", name.c_str(), whole, copy, "", own, "", "", rate);
      }
    }
  });
}
