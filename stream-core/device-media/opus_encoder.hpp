#pragma once
// The audio encoder of a phone or tablet acting as host: linear PCM blocks
// (float32 or int16, any whole sample rate, interleaved or planar)
// become Opus packets of 960 frames (20 ms) at 48 kHz stereo, each handed to
// `output` with its presentation time in microseconds and its samples per
// channel.
//
// The packet clock starts at the start time of the block that made the
// converter and advances by exactly the frames encoded; a later block's
// time matters only when it does not continue the previous block (more than
// one sample period away from its end), or when the format changes: then
// the converter is made anew, the frames it still held are discarded and the
// clock starts again at that block's time. Unusable blocks, refused
// converters and encoding errors are dropped without a report.
//
// Threads: every method may be called from any thread; each holds the
// encoder's lock for its whole run. `output` runs on the calling thread with
// that lock held, so it must not call back into the same encoder (a debug
// assertion catches it).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/audio/audio_system.hpp"
#include "platform/media_time.hpp"

struct OpusEncoder;

namespace zyl::core {

class StereoResampler;
class ZYLReplayKitAudioMixer;

class ZYLOpusEncoder {
 public:
  static constexpr int kSampleRate = 48'000;
  static constexpr int kChannels = 2;
  static constexpr int kFramesPerPacket = 960;
  static constexpr std::size_t kMaxPacketBytes = 1'275;

  // (packet bytes, valid during the call; presentation time in µs; samples
  // per channel)
  using Output = std::function<void(std::span<const std::uint8_t> packet, std::uint64_t presentationMicros,
                                    std::uint16_t samplesPerChannel)>;

  explicit ZYLOpusEncoder(Output output);
  ~ZYLOpusEncoder();
  ZYLOpusEncoder(const ZYLOpusEncoder&) = delete;
  ZYLOpusEncoder& operator=(const ZYLOpusEncoder&) = delete;

  // One captured block at its own presentation time.
  void encode(const platform::PcmBlock& block);
  // One block starting at `timestamp` (its own time is ignored).
  void encode(const platform::PcmBlock& block, platform::MediaTime timestamp);
  // Forgets the converter with what it holds, the input format and both
  // times: the next block starts a new packet clock.
  void reset();

 private:
  friend class ZYLReplayKitAudioMixer;
  struct OpusEncoderFree {
    void operator()(OpusEncoder* encoder) const;
  };
  // Where the last encoded block ended: its start plus its frames at its rate.
  struct InputEnd {
    platform::MediaTime start;
    std::int64_t frames = 0;
    double sampleRate = 0;
  };

  // The work of both encode calls; `lock_` is held.
  void encodeLocked(const platform::PcmBlock& block, platform::MediaTime timestamp);
  void rebuildConverter(const platform::PcmFormat& format, platform::MediaTime timestamp);
  void encodePendingPackets();
  void assertNotInOutput() const;

  std::mutex lock_;
  Output output_;
  // The converter: a resampler to 48 kHz stereo float, the frames it gave
  // that do not yet fill a packet (always fewer than 960 between calls) and
  // the Opus encoder. Absent at start, after reset and when refused.
  std::unique_ptr<StereoResampler> resampler_;
  std::unique_ptr<OpusEncoder, OpusEncoderFree> opus_;
  std::vector<float> pendingSamples_;
  std::optional<platform::PcmFormat> inputFormat_;
  std::optional<InputEnd> inputEnd_;
  // The packet clock: its start and the frames encoded since.
  platform::MediaTime packetStart_ = platform::MediaTime::invalid();
  std::int64_t packetFrames_ = 0;
  // Reused for every packet.
  std::vector<std::uint8_t> packet_;
  // The thread running `output`, for the re-entry check.
  std::atomic<std::thread::id> outputThread_{};
};

}  // namespace zyl::core
