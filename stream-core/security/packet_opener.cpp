/*
 * Opens one sealed datagram by checking its framing, keying a cipher and then verifying the tag.
 * The overload returning a packet forwards to the one that fills a caller's buffer, and the
 * sequence is handed back only after verification.
 */
#include "stream-core/security/packet_opener.hpp"

#include <optional>

#include "stream-core/security/media_seal_core.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

ZYLOpenedPacket ZYLPacketOpener::open(std::span<const std::uint8_t> datagram, std::span<const std::uint8_t> key,
                                      std::uint8_t channel) {
  ZYLOpenedPacket opened;
  opened.sequence = open(datagram, key, channel, opened.plaintext);
  return opened;
}

std::uint64_t ZYLPacketOpener::open(std::span<const std::uint8_t> datagram, std::span<const std::uint8_t> key,
                                    std::uint8_t channel, std::vector<std::uint8_t>& plaintext) {
  // An accepted datagram has at least 32 bytes, so the size subtraction below cannot wrap: 32
  // bytes give an empty plaintext, 132 give 100.
  const auto sequence = sealedSequence(datagram, channel);
  if (!sequence) {
    plaintext.clear();
    throw ZYLProtocolError::invalidMediaDatagram();
  }
  std::optional<MediaSealCore> core;
  try {
    // A context of this call only: no key outlives it.
    core.emplace(key);
  } catch (...) {
    plaintext.clear();
    throw;
  }
  // Resizing a reused buffer to the same size writes nothing.
  plaintext.resize(datagram.size() - kSealedOverhead);
  if (!core->open(datagram, plaintext)) {
    plaintext.clear();
    throw AESGCMError::authenticationFailure();
  }
  return *sequence;
}

}  // namespace zyl::core
