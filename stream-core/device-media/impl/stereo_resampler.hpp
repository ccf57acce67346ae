#pragma once
// The CPU stand-in for the platform's audio converter in front of the phone
// host's Opus encoder and its recording mixer: PCM blocks of one input
// format become 48 kHz stereo 32-bit float (libswresample). The resampler's
// filter history stays inside between blocks, so consecutive blocks convert
// as one signal; a new format needs a new resampler. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/audio_system.hpp"

struct SwrContext;

namespace zyl::core {

inline constexpr int kStereoRate = 48'000;
inline constexpr int kStereoChannels = 2;

// The block's frames when it can be read as PCM: float32 or int16 samples,
// a whole positive sample rate within 32 bits, at least one channel, one
// buffer (interleaved) or one per channel (planar), each with data for every
// frame. 0 when not, or when it holds no frames.
std::size_t readableFrames(const platform::PcmBlock& block);

class StereoResampler {
 public:
  enum class Layout { interleaved, planar };

  // None when libswresample refuses the input format (a channel count it
  // cannot mix down to stereo, for one).
  static std::unique_ptr<StereoResampler> make(const platform::PcmFormat& input, Layout output);
  ~StereoResampler();
  StereoResampler(const StereoResampler&) = delete;
  StereoResampler& operator=(const StereoResampler&) = delete;

  // The most frames per channel that converting `inputFrames` more can give.
  std::size_t outputBound(std::size_t inputFrames) const;
  // Converts a block of the resampler's format with `frames` readable frames
  // into at most `capacity` frames per channel: `outputs` holds one pointer
  // (interleaved) or one per channel (planar). Frames beyond `capacity` stay
  // inside for the next call. The frames written; none on a conversion error.
  std::optional<std::size_t> convert(const platform::PcmBlock& block, std::size_t frames,
                                     std::span<float* const> outputs, std::size_t capacity);

 private:
  struct SwrFree {
    void operator()(SwrContext* context) const;
  };
  explicit StereoResampler(SwrContext* context);

  std::unique_ptr<SwrContext, SwrFree> context_;
  // The block's channel pointers, kept between calls.
  std::vector<const std::uint8_t*> inputs_;
};

}  // namespace zyl::core
