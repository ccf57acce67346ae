#pragma once
// The stream's Opus encoder: 10 ms frames of interleaved float PCM at
// 48 kHz (480 samples per channel) become one Opus packet each. Stereo goes
// through libopus directly (restricted low delay, 160 kbit/s); 5.1 and 7.1
// through the run-time loaded surround encoder (dynamic_opus_library.hpp).
// With a PCM output (smart sessions) the processed frames go there instead
// and nothing is encoded.
//
// Volume and mute may be changed from any thread; they apply from the next
// sample processed. Everything else is called from one thread at a time (the
// audio mixer holds its lock around it), and the outputs run on that thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/audio_system.hpp"
#include "stream-host/encoding/dynamic_opus_library.hpp"

struct OpusEncoder;

namespace zyl::host {

class OpusAudioEncoder {
 public:
  static constexpr int kFrameSamples = 480;
  static constexpr std::uint64_t kFrameMicros = 10'000;
  // No packet is larger (libopus is asked for at most this).
  static constexpr std::size_t kMaxPacketBytes = 4'000;

  // (packet, timestamp in µs, samples per channel: always 480)
  using PacketOutput = std::function<void(std::span<const std::uint8_t>, std::uint64_t, std::uint16_t)>;
  // (frame of channels × 480 samples, timestamp in µs)
  using PcmOutput = std::function<void(std::span<const float>, std::uint64_t)>;
  using SurroundLibrary = std::shared_ptr<const DynamicOpusLibrary> (*)();

  // One captured block decoded for the encoder: interleaved samples at
  // 48 kHz with the encoder's channel count, and the block's time in µs.
  struct PCMBuffer {
    std::vector<float> samples;
    std::uint64_t timestampMicros = 0;
  };

  // Throws platform::DomainFailure ("ZYLAudio"): a channel count other than
  // 2, 6 or 8; a PCM output with other than 2 channels; an encoder that
  // cannot be made. `surround` gives the surround library (tests inject).
  OpusAudioEncoder(int channels, float volume, bool muted, PcmOutput pcmOutput, PacketOutput output,
                   SurroundLibrary surround = &DynamicOpusLibrary::shared);
  ~OpusAudioEncoder();
  OpusAudioEncoder(const OpusAudioEncoder&) = delete;
  OpusAudioEncoder& operator=(const OpusAudioEncoder&) = delete;

  int channelCount() const { return channels_; }
  // Clamped to 0...1.
  void setVolume(float volume);
  void setMuted(bool muted);
  float volume() const;
  bool muted() const;
  // Samples (all channels) waiting to form a frame.
  std::size_t pendingSamples() const { return pending_.size(); }

  // Adds PCM and emits every complete frame. A timestamp counts only when
  // nothing is pending; frames before any timestamp are dropped.
  void append(std::span<const float> samples, std::optional<std::uint64_t> timestampMicros);
  // Processes exactly one frame with its own timestamp; another length is
  // ignored, encoding errors are dropped.
  void appendFrame(std::span<const float> frame, std::uint64_t timestampMicros);
  // One frame of exactly channels × 480 samples. Throws platform::DomainFailure.
  std::vector<std::uint8_t> encodeFrame(std::span<const float> frame);

  // A captured block as the encoder takes it (`outputChannels` 2, 6 or 8);
  // nothing when it cannot be decoded.
  static std::optional<PCMBuffer> decodePCM(const platform::PcmBlock& block, int outputChannels);

 private:
  struct OpusEncoderFree {
    void operator()(OpusEncoder* encoder) const;
  };

  // Volume and mute applied to `samples` in place.
  void applyControls(std::span<float> samples) const;
  void emit(std::span<const float> frame, std::uint64_t timestampMicros);
  std::size_t encodeInto(std::span<const float> frame);

  const int channels_;
  std::unique_ptr<OpusEncoder, OpusEncoderFree> converter_;
  std::unique_ptr<DynamicOpusMultistreamEncoder> multistreamEncoder_;
  std::vector<float> pending_;
  std::optional<std::uint64_t> nextTimestampMicros_;
  PacketOutput output_;
  PcmOutput pcmOutput_;
  mutable std::mutex controlLock_;
  float volume_ = 1.0f;
  bool muted_ = false;
  // Reused for every packet and every frame handed on.
  std::vector<std::uint8_t> packet_;
  std::vector<float> frame_;
};

}  // namespace zyl::host
