#pragma once
// The phone host's access units: an encoded sample's length-prefixed NAL
// units turned into an Annex-B byte stream (00 00 00 01 before each unit),
// with the format's parameter sets in front of key frames.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec-preparation/video_encode_session.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"

namespace zyl::core {

// SPS and PPS for H.264, VPS, SPS and PPS for HEVC, in that order, each as
// a start code and its bytes. None when the format is absent or of the
// other codec, or one of those sets is missing or empty; sets beyond them
// are not read.
std::optional<std::vector<std::uint8_t>> annexBParameterSets(const codec::EncodedFormatDescription* format,
                                                             ZYLVideoEncoderCodec codec);

// `prefix`, then every unit of `lengthPrefixed` (each behind a 4-byte
// big-endian length) behind a start code; the result is reserved at its
// final size once. None when a length is zero, a unit runs past the end or
// the walk does not end exactly at the end; nothing past the span is read.
std::optional<std::vector<std::uint8_t>> annexBAccessUnit(std::span<const std::uint8_t> prefix,
                                                          std::span<const std::uint8_t> lengthPrefixed);

}  // namespace zyl::core
