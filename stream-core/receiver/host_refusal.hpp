#pragma once
// The host's refusal record: "ZERR", version 2, a reason byte, six zero
// bytes. A host that refuses the player's session token sends it where the
// stream hello would be.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::core {

struct ZYLHostRefusal {
  static constexpr std::size_t wireSize = 12;

  std::uint8_t reason = 0;

  // The refusal in `bytes` (its magic and version), or nothing when they are something else.
  static std::optional<ZYLHostRefusal> parse(ByteView bytes);
};

}  // namespace zyl::core
