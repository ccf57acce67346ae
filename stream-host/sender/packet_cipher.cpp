#include "stream-host/sender/packet_cipher.hpp"

#include <limits>
#include <new>

#include "stream-host/profile/protocol_error.hpp"

namespace zyl::host {
namespace {

// Sequences with the top bit set are refused on receipt.
constexpr std::uint64_t kHighestOpenedSequence = std::numeric_limits<std::uint64_t>::max() >> 1;

core::MediaSealCore makeCore(std::span<const std::uint8_t> key, std::uint8_t channel) {
  if (key.size() != core::kSealKeySize || !core::isSealChannel(channel)) throw ZYLProtocolError::authenticationFailed();
  return core::MediaSealCore(key);
}

}  // namespace

ZYLPacketCipher::ZYLPacketCipher(std::span<const std::uint8_t> key, std::uint8_t channel)
    : core_(makeCore(key, channel)), channel_(channel) {}

std::vector<std::uint8_t> ZYLPacketCipher::seal(std::span<const std::uint8_t> plaintext) {
  std::vector<std::uint8_t> sealed;
  seal(plaintext, sealed);
  return sealed;
}

void ZYLPacketCipher::seal(std::span<const std::uint8_t> plaintext, std::vector<std::uint8_t>& sealed) {
  if (sendSequence_ == std::numeric_limits<std::uint64_t>::max() || plaintext.size() > core::kSealedMaximum) {
    throw ZYLProtocolError::authenticationFailed();
  }
  sealed.resize(plaintext.size() + core::kSealedOverhead);
  // The sequence is spent even if the library fails: a nonce is never reused.
  const std::uint64_t sequence = ++sendSequence_;
  if (!core_.seal(plaintext, channel_, sequence, sealed)) {
    sealed.clear();
    throw core::AESGCMError::cipherFailure();
  }
}

std::optional<std::vector<std::uint8_t>> ZYLPacketCipher::open(std::span<const std::uint8_t> datagram) noexcept {
  std::vector<std::uint8_t> plaintext;
  if (!open(datagram, plaintext)) return std::nullopt;
  return plaintext;
}

bool ZYLPacketCipher::open(std::span<const std::uint8_t> datagram, std::vector<std::uint8_t>& plaintext) noexcept {
  const auto sequence = core::sealedSequence(datagram, channel_);
  if (!sequence || *sequence > kHighestOpenedSequence || !window_.admits(*sequence)) {
    plaintext.clear();
    return false;
  }
  try {
    // Resizing a reused buffer to the same size writes nothing.
    plaintext.resize(datagram.size() - core::kSealedOverhead);
  } catch (const std::bad_alloc&) {
    plaintext.clear();
    return false;
  }
  if (!core_.open(datagram, plaintext)) {
    plaintext.clear();
    return false;
  }
  // Only an authentic datagram moves the window.
  window_.record(*sequence);
  return true;
}

}  // namespace zyl::host
