/*
 * Seals one plaintext by checking the arguments, keying a cipher and writing header, ciphertext
 * and tag into a single buffer. The overload returning a vector forwards to the one that fills a
 * caller's buffer.
 */
#include "stream-core/security/packet_sealer.hpp"

#include <optional>

#include "stream-core/security/media_seal_core.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

std::vector<std::uint8_t> ZYLPacketSealer::seal(std::span<const std::uint8_t> plaintext,
                                                std::span<const std::uint8_t> key, std::uint8_t channel,
                                                std::uint64_t sequence) {
  std::vector<std::uint8_t> sealed;
  seal(plaintext, key, channel, sequence, sealed);
  return sealed;
}

void ZYLPacketSealer::seal(std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> key,
                           std::uint8_t channel, std::uint64_t sequence, std::vector<std::uint8_t>& sealed) {
  // MediaSealCore::seal relies on its caller for the channel and sequence checks. The key length
  // is tested here too, so a wrong one surfaces as invalidValue and not as incorrectKeySize from
  // the core. A 100-byte plaintext passes and becomes 132 bytes.
  const bool valid = !plaintext.empty() && plaintext.size() <= kSealedMaximum && key.size() == kSealKeySize &&
                     isSealChannel(channel) && sequence != 0;
  if (!valid) {
    sealed.clear();
    throw ZYLProtocolError::invalidValue();
  }
  std::optional<MediaSealCore> core;
  try {
    // A context of this call only: no key outlives it.
    core.emplace(key);
  } catch (...) {
    sealed.clear();
    throw;
  }
  // Resizing a reused buffer to the same size writes nothing.
  sealed.resize(plaintext.size() + kSealedOverhead);
  if (!core->seal(plaintext, channel, sequence, sealed)) {
    sealed.clear();
    throw AESGCMError::cipherFailure();
  }
}

}  // namespace zyl::core
