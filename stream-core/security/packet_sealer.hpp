#pragma once
// Sealing of the player's datagrams (its feedback) in the "ZECP" format of
// media_seal_core.hpp. Stateless for the caller, who chooses the sequence;
// callable from any thread. Each call keys a context of its own and erases it
// before returning; streams that open or seal many datagrams use a
// ZYLMediaKeyring instead.
#include <cstdint>
#include <span>
#include <vector>

namespace zyl::core {

struct ZYLPacketSealer {
  // Header ‖ ciphertext ‖ tag. Throws ZYLProtocolError::invalidValue when the
  // plaintext is empty or longer than 65,535 bytes, the key is not 16 bytes,
  // the channel is not 1..4 or the sequence is 0; an AESGCMError when the
  // cipher itself fails.
  static std::vector<std::uint8_t> seal(std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> key,
                                        std::uint8_t channel, std::uint64_t sequence);
  // The same into `sealed`, resized to plaintext + 32 bytes and reused
  // across calls; emptied on failure.
  static void seal(std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> key, std::uint8_t channel,
                   std::uint64_t sequence, std::vector<std::uint8_t>& sealed);
};

}  // namespace zyl::core
