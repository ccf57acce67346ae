#pragma once
// The ready marker: the four bytes "ZRDY" that the player sends once its
// decoder is set up. It has no fields.
#include <array>
#include <cstdint>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::core {

inline constexpr std::array<std::uint8_t, 4> kZYLReadyMarker{'Z', 'R', 'D', 'Y'};

// True only for exactly the four marker bytes.
inline bool isReadyMarker(ByteView bytes) { return bytes.size() == kZYLReadyMarker.size() && hasMagic(bytes, "ZRDY"); }

}  // namespace zyl::core
