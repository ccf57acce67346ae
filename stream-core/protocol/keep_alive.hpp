#pragma once
// The keep-alive datagram ("ZKA2", 16 bytes) that the host sends to the
// player's video port while no video flows. A plain value; pure functions
// callable from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

class ZYLKeepAlive {
 public:
  static constexpr std::size_t wireSize = 16;

  // Throws ZYLProtocolError::invalidValue for the token 0.
  explicit ZYLKeepAlive(std::uint64_t sessionToken);

  Bytes encoded() const;
  // Nothing unless the bytes are a well-formed keep-alive with a non-zero
  // token; never throws. The caller compares the token with its own.
  static std::optional<ZYLKeepAlive> parse(ByteView bytes);

  std::uint64_t sessionToken() const { return sessionToken_; }
  friend bool operator==(const ZYLKeepAlive&, const ZYLKeepAlive&) = default;

 private:
  std::uint64_t sessionToken_;
};

}  // namespace zyl::core
