#pragma once
// The decode format of a stream known by its parameter sets: the first SPS
// and PPS of H.264 (NAL types 7, 8), or the first VPS, SPS and PPS of HEVC
// (32, 33, 34), become the avcC or hvcC record with 4-byte NAL lengths.
#include <cstdint>
#include <span>
#include <vector>

#include "codec-preparation/video_decode_session.hpp"

namespace zyl::codec {

// `parameterSets`: NAL units without start codes, any order; other units are
// ignored. Throws ZYLHardwareDecoderError: unsupportedFormat when a needed set
// is missing or the codec is AV1, decoderUnavailable(AVERROR_INVALIDDATA)
// when the sets are too short to describe a stream.
DecodeFormatDescription parameterSetFormat(SessionCodec codec,
                                           std::span<const std::vector<std::uint8_t>> parameterSets,
                                           std::int32_t width, std::int32_t height);

}  // namespace zyl::codec
