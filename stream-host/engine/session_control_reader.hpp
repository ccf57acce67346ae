#pragma once
// What a native session makes of the bytes its player writes on the control
// connection after the capability: a ready marker ("ZRDY") is dropped
// whenever it arrives, and the next 16 bytes must be the player's session
// control stop for this session's token. Anything else ends the session.
// Used on the session's thread only.
#include <cstdint>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::host {

class SessionControlReader {
 public:
  enum class Outcome { pending, stop, foreign };
  // More than a marker and a control record never needs reading at once:
  // 16 bytes always decide.
  static constexpr std::size_t kLimit = 64;

  explicit SessionControlReader(std::uint64_t sessionToken) : token_(sessionToken) {}

  // Appends what one read pass brought and judges the buffer: a leading
  // ready marker is dropped; then, once 16 bytes are there, they are the
  // matching stop or foreign.
  Outcome take(core::ByteView arrived);

 private:
  std::uint64_t token_;
  core::Bytes buffer_;
};

}  // namespace zyl::host
