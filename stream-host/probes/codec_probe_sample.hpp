#pragma once
// The decoder probe's initialization samples: the built-in key frame of
// exactly a profile's codec, size and bit depth, as a decode format and one
// block of length-prefixed data. Plain functions; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec-preparation/video_decode_session.hpp"
#include "stream-host/codecs/runtime_codec.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"

namespace zyl::host {

struct CodecProbeSample {
  codec::DecodeFormatDescription format;
  // H.264, HEVC: the units other than the parameter sets, in stream order,
  // each behind a 4-byte big-endian length. AV1: the temporal unit as stored.
  std::vector<std::uint8_t> data;
};

// None for 4:4:4, for an rtp profile that is not 8-bit SDR H.264, for a size
// without a sample, or for a sample whose parameter sets do not make a format.
std::optional<CodecProbeSample> sample(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile);
std::optional<codec::DecodeFormatDescription> decoderProbeFormat(RuntimeVideoCodec codec,
                                                                 const RuntimeCodecProfile& profile);

// The parts of one Annex-B key frame (3- and 4-byte start codes): the
// parameter sets in stream order and the other units length-prefixed;
// units equal to a parameter set are left out.
struct AnnexBKeyFrame {
  std::vector<std::vector<std::uint8_t>> parameterSets;
  std::vector<std::uint8_t> data;
};
AnnexBKeyFrame splitKeyFrame(RuntimeVideoCodec codec, std::span<const std::uint8_t> stream);

}  // namespace zyl::host
