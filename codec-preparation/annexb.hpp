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

// An access unit in pieces, in order: the bytes of the first, then of the
// second... (a frame still in the buffers its fragments arrived in).
using AccessUnitParts = std::span<const std::span<const std::uint8_t>>;

// Unit ranges without their start codes, as offsets into the joined bytes;
// nothing is copied. `units` is cleared first and keeps its capacity.
void nalUnits(AccessUnitParts parts, std::vector<NalRange>& units);
void nalUnits(std::span<const std::uint8_t> accessUnit, std::vector<NalRange>& units);
std::vector<NalRange> nalUnits(std::span<const std::uint8_t> accessUnit);

// The size of the joined parts.
std::size_t joinedSize(AccessUnitParts parts);
// `length` bytes from `offset` of the joined parts, copied out.
std::vector<std::uint8_t> joinedBytes(AccessUnitParts parts, std::size_t offset, std::size_t length);

// Codec numbers as the stream hello carries them.
inline constexpr std::uint8_t kCodecH264 = 2;
inline constexpr std::uint8_t kCodecHEVC = 3;
inline constexpr std::uint8_t kCodecAV1 = 4;

// The decoder input, the parts' bytes copied once. Throws
// ZYLHardwareDecoderError: unsupportedFormat for an empty unit, a bad range
// or a size that is not positive, decoderUnavailable for memory.
CompressedBlock compressedBlock(AccessUnitParts parts, std::uint8_t codec, std::span<const NalRange> units);
CompressedBlock compressedBlock(std::span<const std::uint8_t> accessUnit, std::uint8_t codec,
                                std::span<const NalRange> units);

}  // namespace zyl::codec
