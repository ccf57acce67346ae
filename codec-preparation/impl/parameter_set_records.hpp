#pragma once
// Decoder configuration records built from parameter-set NAL units (without
// start codes), announcing 4-byte length fields: avcC for H.264, hvcC for
// HEVC. Throw ZYLHardwareDecoderError::decoderUnavailable(AVERROR_INVALIDDATA)
// for parameter sets too short to describe a stream.
#include <cstdint>
#include <span>
#include <vector>

namespace zyl::codec::impl {

std::vector<std::uint8_t> avcConfiguration(std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps);

std::vector<std::uint8_t> hevcConfiguration(std::span<const std::uint8_t> vps, std::span<const std::uint8_t> sps,
                                            std::span<const std::uint8_t> pps);

}  // namespace zyl::codec::impl
