#pragma once
// Mixes the two audio sources of a screen recording, the recorded
// application's sound and the microphone, in front of a ZYLOpusEncoder.
// Each source is converted to 48 kHz stereo float; a buffer of one source is
// paired with the buffer of the other whose start time lies nearest and
// within 30 ms, the two are added with hard clipping and the sum is encoded
// at the earlier of their times. A source that runs four buffers ahead has
// its oldest encoded alone, so at most three wait per source. Unusable
// blocks and refused converters give nothing, without a report.
//
// Threads: every method may be called from any thread and holds the mixer's
// lock for its whole run; encoding takes the encoder's lock inside it (lock
// order: mixer, then encoder, nowhere the reverse). The encoder's output
// therefore runs with both locks held and must call neither.
#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/audio/audio_system.hpp"
#include "platform/media_time.hpp"
#include "stream-core/device-media/impl/planar_stereo_buffer.hpp"
#include "stream-core/device-media/opus_encoder.hpp"

namespace zyl::core {

class StereoResampler;

class ZYLReplayKitAudioMixer {
 public:
  enum class Source { application, microphone };

  // `encoder` must not be null (std::invalid_argument).
  explicit ZYLReplayKitAudioMixer(std::shared_ptr<ZYLOpusEncoder> encoder);
  ~ZYLReplayKitAudioMixer();
  ZYLReplayKitAudioMixer(const ZYLReplayKitAudioMixer&) = delete;
  ZYLReplayKitAudioMixer& operator=(const ZYLReplayKitAudioMixer&) = delete;

  // One captured block of `source` at its presentation time.
  void encode(const platform::PcmBlock& block, Source source);
  // Forgets both sources' converters, formats and waiting buffers (nothing
  // waiting is encoded); the encoder is left as it is.
  void reset();

 private:
  struct Pending {
    platform::MediaTime timestamp;
    PlanarStereoBuffer buffer;
  };
  struct SourceConverter {
    std::optional<platform::PcmFormat> inputFormat;
    std::unique_ptr<StereoResampler> converter;  // absent when refused
  };

  std::optional<PlanarStereoBuffer> convert(const platform::PcmBlock& block, Source source);
  void drainMatched();
  void drainOldestIfNeeded();
  void encodeWithEncoderLock(const PlanarStereoBuffer& buffer, platform::MediaTime timestamp);

  std::mutex lock_;
  const std::shared_ptr<ZYLOpusEncoder> encoder_;
  std::array<SourceConverter, 2> converters_;
  std::deque<Pending> application_;
  std::deque<Pending> microphone_;
};

}  // namespace zyl::core
