#pragma once
// The HDR static metadata block (25 bytes) that follows an HDR hello,
// rearranged into the byte layouts of the HEVC mastering display colour
// volume and content light level SEI payloads, ready for the decoder.
#include <array>
#include <cstddef>
#include <cstdint>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

struct ZYLHDRMetadata {
  static constexpr std::size_t wireSize = 25;

  // Primaries green, blue, red, white point (16-bit x, y each), then maximum
  // luminance in 0.0001 cd/m² and minimum luminance, both 32-bit.
  std::array<std::uint8_t, 24> masteringDisplayColorVolume{};
  // Maximum content and maximum frame-average light level, 16-bit each.
  std::array<std::uint8_t, 4> contentLightLevelInfo{};

  // Throws ZYLProtocolError::invalidHDRMetadata for a wrong length or a
  // non-zero first byte; the values themselves are not checked.
  static ZYLHDRMetadata parse(ByteView bytes);

  friend bool operator==(const ZYLHDRMetadata&, const ZYLHDRMetadata&) = default;
};

}  // namespace zyl::core
