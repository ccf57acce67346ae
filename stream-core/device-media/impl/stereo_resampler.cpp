/*
 * Converts PCM blocks to stereo float at one fixed rate through libswresample. A resampler is made
 * for one input format; for each block, readableFrames tells how many frames can be read,
 * outputBound how much room the output needs, and convert does the work. The context keeps samples
 * between calls, so the blocks of a stream must go through the same object in order.
 */
#include "stream-core/device-media/impl/stereo_resampler.hpp"

#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace zyl::core {
namespace {

// Accepts only rates that fit an int exactly: 44100.0 passes, while 44100.5, NaN and anything
// below 1 do not.
std::optional<int> wholeRate(double rate) {
  if (!std::isfinite(rate) || rate < 1 || rate > std::numeric_limits<int>::max() || rate != std::floor(rate)) {
    return std::nullopt;
  }
  return static_cast<int>(rate);
}

AVSampleFormat sampleFormatOf(const platform::PcmFormat& format) {
  if (format.sampleFormat == platform::PcmSampleFormat::float32) {
    return format.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
  }
  if (format.sampleFormat == platform::PcmSampleFormat::int16) {
    return format.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
  }
  return AV_SAMPLE_FMT_NONE;
}

}  // namespace

// Zero stands for an unusable block as well as an empty one. The format and channel checks come
// first because the size per frame calculated from them is a divisor further down.
std::size_t readableFrames(const platform::PcmBlock& block) {
  const platform::PcmFormat& format = block.format;
  if (sampleFormatOf(format) == AV_SAMPLE_FMT_NONE || format.channels < 1 || !wholeRate(format.sampleRate)) return 0;
  const auto channels = static_cast<std::size_t>(format.channels);
  const std::size_t bufferCount = format.interleaved ? 1 : channels;
  if (block.buffers.size() < bufferCount) return 0;
  const std::size_t frames = block.frames();
  // An interleaved buffer holds all channels of a frame, a planar one a single sample. With 2-byte
  // samples, interleaved stereo takes 4 bytes per frame, so 1000 bytes hold 250 frames.
  const std::size_t bytesPerBufferFrame = block.sampleBytes() * (format.interleaved ? channels : 1);
  for (std::size_t i = 0; i < bufferCount; ++i) {
    const platform::PcmBuffer& buffer = block.buffers[i];
    if (buffer.data == nullptr || buffer.bytes / bytesPerBufferFrame < frames) return 0;
  }
  return frames;
}

void StereoResampler::SwrFree::operator()(SwrContext* context) const { swr_free(&context); }

StereoResampler::StereoResampler(SwrContext* context) : context_(context) {}

StereoResampler::~StereoResampler() = default;

// Returns null for a format it cannot take or when libswresample refuses a step.
std::unique_ptr<StereoResampler> StereoResampler::make(const platform::PcmFormat& input, Layout output) {
  const std::optional<int> rate = wholeRate(input.sampleRate);
  const AVSampleFormat inputFormat = sampleFormatOf(input);
  if (!rate || inputFormat == AV_SAMPLE_FMT_NONE || input.channels < 1) return nullptr;

  AVChannelLayout inputLayout;
  av_channel_layout_default(&inputLayout, input.channels);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* raw = nullptr;
  const int allocated = swr_alloc_set_opts2(&raw, &stereo, output == Layout::planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT,
                                            kStereoRate, &inputLayout, inputFormat, *rate, 0, nullptr);
  av_channel_layout_uninit(&inputLayout);
  // Owned from here on, so each early return below frees the context.
  std::unique_ptr<SwrContext, SwrFree> context(raw);
  if (allocated < 0 || !context) return nullptr;
  // Mono feeds both sides at its own level; libswresample's own mix would
  // lower it by 3 dB.
  if (input.channels == 1) {
    // One gain for each output side from the single input. The matrix has to be set before
    // swr_init, which builds the mixing from it.
    const double both[] = {1.0, 1.0};
    if (swr_set_matrix(context.get(), both, 1) < 0) return nullptr;
  }
  if (swr_init(context.get()) < 0) return nullptr;
  return std::unique_ptr<StereoResampler>(new StereoResampler(context.release()));
}

// An upper limit for the next convert, counting samples still held in the context, so ask again
// before each call. Counts beyond int are capped here and refused by convert.
std::size_t StereoResampler::outputBound(std::size_t inputFrames) const {
  const int frames = inputFrames > static_cast<std::size_t>(std::numeric_limits<int>::max())
                         ? std::numeric_limits<int>::max()
                         : static_cast<int>(inputFrames);
  const int bound = swr_get_out_samples(context_.get(), frames);
  return bound > 0 ? static_cast<std::size_t>(bound) : 0;
}

// The block must have the format given to make and hold at least the given number of readable
// frames. The result can be lower than the rate ratio suggests, since the filter holds samples
// back; output beyond the capacity also stays in the context for a later call.
std::optional<std::size_t> StereoResampler::convert(const platform::PcmBlock& block, std::size_t frames,
                                                    std::span<float* const> outputs, std::size_t capacity) {
  constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (frames > kMost || capacity > kMost) return std::nullopt;
  const std::size_t planes = block.format.interleaved ? 1 : static_cast<std::size_t>(block.format.channels);
  inputs_.resize(planes);
  for (std::size_t i = 0; i < planes; ++i) inputs_[i] = static_cast<const std::uint8_t*>(block.buffers[i].data);
  std::uint8_t* outputPlanes[kStereoChannels] = {};
  // Planar output needs two pointers and interleaved output one; further entries are ignored.
  for (std::size_t i = 0; i < outputs.size() && i < kStereoChannels; ++i) {
    outputPlanes[i] = reinterpret_cast<std::uint8_t*>(outputs[i]);
  }
  const int converted = swr_convert(context_.get(), outputPlanes, static_cast<int>(capacity), inputs_.data(),
                                    static_cast<int>(frames));
  if (converted < 0) return std::nullopt;
  return static_cast<std::size_t>(converted);
}

}  // namespace zyl::core
