#pragma once
// The session control message ("ZCTL", 16 bytes) that the player sends on
// the control connection while the stream runs. The only one defined is the
// user's exit. Pure functions callable from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

struct ZYLSessionControl {
  ZYLSessionControl() = delete;

  static constexpr std::size_t wireSize = 16;

  // Throws ZYLProtocolError::invalidValue for the token 0.
  static Bytes userExit(std::uint64_t sessionToken);
  // True only for a well-formed user exit carrying `expectedToken`, never
  // when that is 0.
  static bool isUserExit(ByteView bytes, std::uint64_t expectedToken);
  // The token of a well-formed user exit (never 0); nothing otherwise.
  static std::optional<std::uint64_t> userExitToken(ByteView bytes);
};

}  // namespace zyl::core
