#pragma once
// Opening of "ZECP" sealed datagrams on the player (see media_seal_core.hpp).
// Keeps no state: the caller passes the sequence to its ZYLReplayWindow.
// Callable from any thread. Each call keys a context of its own and erases it
// before returning; streams that open many datagrams use a ZYLMediaKeyring.
#include <cstdint>
#include <span>
#include <vector>

namespace zyl::core {

struct ZYLOpenedPacket {
  std::vector<std::uint8_t> plaintext;
  std::uint64_t sequence = 0;
};

struct ZYLPacketOpener {
  // Throws ZYLProtocolError::invalidMediaDatagram when the datagram is
  // shorter than 32 or longer than 65,535 bytes, lacks the magic, names
  // another channel, has a non-zero byte 5..7 or carries sequence 0; then an
  // AESGCMError (incorrectKeySize, authenticationFailure) from the cipher.
  static ZYLOpenedPacket open(std::span<const std::uint8_t> datagram, std::span<const std::uint8_t> key,
                              std::uint8_t channel);
  // The same into `plaintext` (resized and reused across calls; emptied on
  // failure); returns the sequence.
  static std::uint64_t open(std::span<const std::uint8_t> datagram, std::span<const std::uint8_t> key,
                            std::uint8_t channel, std::vector<std::uint8_t>& plaintext);
};

}  // namespace zyl::core
