/*
 * Finds a built-in key frame by linear scan and exact match; the returned pointer points into the
 * constant table, so the caller has nothing to free.
 */
#include "stream-core/receiver/codec_samples.hpp"

namespace zyl::core {

// The 64-bit arguments are compared unnarrowed, so an oversized value matches nothing.
const CodecSample* findCodecSample(std::uint8_t codec, std::int64_t width, std::int64_t height,
                                   std::int64_t bitDepth) {
  for (const CodecSample& sample : codecSamples())
    if (sample.codec == codec && sample.width == width && sample.height == height && sample.bitDepth == bitDepth)
      return &sample;
  return nullptr;
}

const CodecSample* findRtcHighSample(std::int64_t width, std::int64_t height) {
  for (const CodecSample& sample : rtcHighSamples())
    if (sample.width == width && sample.height == height) return &sample;
  return nullptr;
}

}  // namespace zyl::core
