#pragma once
// Annex B access units (NAL units behind 00 00 01 or 00 00 00 01) and the
// decoder input built from them: every unit behind a 4-byte big-endian
// length, copied in one pass; AV1 temporal units are copied whole.
#include <cstdint>
#include <span>
#include <vector>

#include "codec-preparation/video_decode_session.hpp"

namespace zyl::codec {

struct NalRange {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const NalRange&, const NalRange&) = default;
};

// Unit ranges without their start codes; nothing is copied. `units` is
// cleared first and keeps its capacity.
void nalUnits(std::span<const std::uint8_t> accessUnit, std::vector<NalRange>& units);
std::vector<NalRange> nalUnits(std::span<const std::uint8_t> accessUnit);

// Codec numbers as the stream hello carries them.
inline constexpr std::uint8_t kCodecH264 = 2;
inline constexpr std::uint8_t kCodecHEVC = 3;
inline constexpr std::uint8_t kCodecAV1 = 4;

// Throws ZYLHardwareDecoderError: unsupportedFormat for an empty unit, a bad
// range or a size that is not positive, decoderUnavailable for memory.
CompressedBlock compressedBlock(std::span<const std::uint8_t> accessUnit, std::uint8_t codec,
                                std::span<const NalRange> units);

}  // namespace zyl::codec
