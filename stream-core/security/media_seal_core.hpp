#pragma once
// The AES-128-GCM core of the sealed media datagram, shared by the player's
// sealer and opener and the host's packet cipher so that both ends agree byte
// for byte:
//
//   0..3 "ZECP" | 4 channel 1..4 | 5..7 zero | 8..15 sequence (u64 BE, never 0)
//   | ciphertext (as long as the plaintext) | 16-byte GCM tag
//
// The nonce is 00 00 00, the channel, then header bytes 8..15; the whole
// 16-byte header is authenticated.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/core_errors.hpp"

struct evp_cipher_ctx_st;

namespace zyl::core {

inline constexpr std::size_t kSealHeaderSize = 16;
inline constexpr std::size_t kSealTagSize = 16;
inline constexpr std::size_t kSealKeySize = 16;
// Bytes a sealed datagram adds to its plaintext.
inline constexpr std::size_t kSealedOverhead = kSealHeaderSize + kSealTagSize;
// Largest datagram the sealed format admits; also the largest plaintext a sealer takes.
inline constexpr std::size_t kSealedMaximum = 65535;
inline constexpr std::uint8_t kFirstSealChannel = 1;
inline constexpr std::uint8_t kLastSealChannel = 4;

// A failure of the AES-GCM primitive itself, passed on unchanged by the sealer
// and the opener.
class AESGCMError : public Error {
 public:
  enum class Case { incorrectKeySize, authenticationFailure, cipherFailure };

  static AESGCMError incorrectKeySize() { return AESGCMError{Case::incorrectKeySize}; }
  // The tag did not verify: wrong key, or any header, ciphertext or tag byte changed.
  static AESGCMError authenticationFailure() { return AESGCMError{Case::authenticationFailure}; }
  // The cipher library failed for a reason of its own.
  static AESGCMError cipherFailure() { return AESGCMError{Case::cipherFailure}; }

  Case kind() const { return kind_; }
  const char* what() const noexcept override;
  friend bool operator==(const AESGCMError& a, const AESGCMError& b) { return a.kind_ == b.kind_; }

 private:
  explicit AESGCMError(Case kind) : kind_(kind) {}
  Case kind_;
};

constexpr bool isSealChannel(std::uint8_t channel) {
  return channel >= kFirstSealChannel && channel <= kLastSealChannel;
}

inline constexpr std::array<std::uint8_t, 4> kSealMagic{'Z', 'E', 'C', 'P'};

// Checks the clear framing of a received datagram for `channel`: 32..65535
// bytes, the magic, the channel, zero bytes 5..7 and a non-zero sequence.
// Returns the sequence, or nothing when any check fails. Inline: it runs
// once per received datagram.
inline std::optional<std::uint64_t> sealedSequence(std::span<const std::uint8_t> datagram,
                                                   std::uint8_t channel) noexcept {
  if (!isSealChannel(channel)) return std::nullopt;
  if (datagram.size() < kSealedOverhead || datagram.size() > kSealedMaximum) return std::nullopt;
  if (!std::equal(kSealMagic.begin(), kSealMagic.end(), datagram.begin())) return std::nullopt;
  if (datagram[4] != channel || datagram[5] != 0 || datagram[6] != 0 || datagram[7] != 0) return std::nullopt;
  const std::uint64_t sequence = u64(datagram, 8);
  if (sequence == 0) return std::nullopt;
  return sequence;
}

// One AES-128-GCM context with its key schedule, reused for every datagram:
// sealing and opening allocate nothing. Owns the context and a copy of the
// key, both wiped on destruction. Not thread-safe: one owner at a time.
class MediaSealCore {
 public:
  // Throws AESGCMError::incorrectKeySize unless the key has 16 bytes, and
  // cipherFailure when the library cannot make the context.
  explicit MediaSealCore(std::span<const std::uint8_t> key);
  ~MediaSealCore();
  MediaSealCore(MediaSealCore&&) noexcept;
  MediaSealCore& operator=(MediaSealCore&&) noexcept;
  MediaSealCore(const MediaSealCore&) = delete;
  MediaSealCore& operator=(const MediaSealCore&) = delete;

  // Whether this core holds exactly `key` (compared in constant time).
  bool holdsKey(std::span<const std::uint8_t> key) const noexcept;
  // Replaces the key. Throws like the constructor.
  void rekey(std::span<const std::uint8_t> key);

  // Writes header ‖ ciphertext ‖ tag into `out`, which must be exactly
  // plaintext.size() + 32 bytes. The caller has checked the channel (1..4),
  // the sequence (non-zero) and the size (at most 65535 sealed bytes).
  // Returns false, with `out` wiped, when the cipher library fails.
  bool seal(std::span<const std::uint8_t> plaintext, std::uint8_t channel, std::uint64_t sequence,
            std::span<std::uint8_t> out) noexcept;

  // Verifies a datagram whose framing sealedSequence() accepted and writes
  // its plaintext into `out`, which must be exactly datagram.size() - 32
  // bytes. Returns false, with `out` wiped, when the tag does not verify.
  bool open(std::span<const std::uint8_t> datagram, std::span<std::uint8_t> out) noexcept;

 private:
  struct ContextFree {
    void operator()(evp_cipher_ctx_st* context) const noexcept;
  };
  // Made on the first open: a decrypting context that keeps the nonce's
  // fixed part (00 00 00, channel) so that each datagram only sets its
  // sequence and tag.
  bool prepareOpening() noexcept;

  std::unique_ptr<evp_cipher_ctx_st, ContextFree> context_;
  std::unique_ptr<evp_cipher_ctx_st, ContextFree> openContext_;
  std::uint8_t openChannel_ = 0;  // the channel the fixed part holds; 0 for none
  std::array<std::uint8_t, kSealKeySize> key_{};
};

}  // namespace zyl::core
