#pragma once
// The one entry for a stream's captured PCM (already 48 kHz with the
// stream's channel count): system audio and microphone audio are kept
// apart and, in mixed mode, aligned on 10 ms slots before they meet in the
// Opus encoder; in the other modes the chosen input goes straight to it.
//
// Thread-safe: the capture's queue and the endpoint tap's thread call it
// concurrently; one lock serialises them, and the encoder's assembly,
// encoding and outputs run inside it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "stream-host/encoding/opus_audio_encoder.hpp"
#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

// Which capture path delivered a block.
enum class StreamAudioInput { system = 0, microphone = 1 };

class StreamAudioMixer {
 public:
  static constexpr std::uint64_t kFrameDurationMicros = 10'000;
  // Mixed audio: each input at this gain, then clamped.
  static constexpr float kMixGain = 0.72f;

  StreamAudioMixer(StreamAudioMode mode, int channels, std::unique_ptr<OpusAudioEncoder> encoder);

  void appendPCM(std::span<const float> samples, std::uint64_t timestampMicros, StreamAudioInput input);
  // Audio waiting in the mixer and the encoder.
  double bufferedMilliseconds() const;
  // For volume and mute, which the encoder guards itself.
  OpusAudioEncoder& encoder() const { return *encoder_; }
  int channels() const { return channels_; }

 private:
  struct SourceState {
    std::vector<float> pending;
    std::optional<std::uint64_t> nextTimestampMicros;
  };
  struct Bucket {
    std::optional<std::vector<float>> system;
    std::optional<std::vector<float>> microphone;
  };

  void collect(SourceState& state, std::span<const float> samples, std::uint64_t timestampMicros,
               StreamAudioInput input);
  void flush();

  const StreamAudioMode mode_;
  const std::unique_ptr<OpusAudioEncoder> encoder_;
  const int channels_;
  mutable std::mutex stateLock_;
  SourceState systemState_;
  SourceState microphoneState_;
  // At most a few slots: one is flushed once the slot two later is filled.
  std::map<std::uint64_t, Bucket> buckets_;
  std::uint64_t newestBucket_ = 0;
  std::vector<float> mixed_;
};

}  // namespace zyl::host
