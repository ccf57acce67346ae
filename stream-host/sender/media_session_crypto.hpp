#pragma once
// The key holder of one media session: a fresh random key, the four channel
// ciphers built from it and the 21-byte key announcement
// ("ZKEY", flag 1 when media is sealed else 0, the 16 key bytes).
//
// The announcement goes out even when media travels in the clear, because
// receiver feedback (channel 3) and its answers (channel 4) are always sealed.
// Owned by the session; the key leaves the object only in the announcement,
// which is wiped on destruction. Callers serialize each cipher (see
// ZYLPacketCipher).
#include <array>
#include <cstdint>

#include "stream-host/sender/packet_cipher.hpp"

namespace zyl::host {

class ZYLMediaSessionCrypto {
 public:
  static constexpr std::size_t kAnnouncementSize = 21;

  // Throws ZYLSecureControlError::unavailable("Gagal membuat kunci enkripsi
  // media") when the random source fails.
  explicit ZYLMediaSessionCrypto(bool encrypted);
  ~ZYLMediaSessionCrypto();
  ZYLMediaSessionCrypto(const ZYLMediaSessionCrypto&) = delete;
  ZYLMediaSessionCrypto& operator=(const ZYLMediaSessionCrypto&) = delete;

  ZYLPacketCipher video;     // channel 1, host to player: video shards and keep-alives
  ZYLPacketCipher audio;     // channel 2, host to player: audio shards
  ZYLPacketCipher input;     // channel 3, player to host: all receiver feedback
  ZYLPacketCipher feedback;  // channel 4, host to player: pongs

  // The key announcement, written first on the TLS media connection.
  const std::array<std::uint8_t, kAnnouncementSize>& securityHeader() const { return securityHeader_; }
  // Whether media shards and keep-alives are sealed.
  bool encrypted() const { return encrypted_; }

 private:
  struct SessionKey;
  ZYLMediaSessionCrypto(bool encrypted, const SessionKey& key);

  std::array<std::uint8_t, kAnnouncementSize> securityHeader_{};
  bool encrypted_;
};

}  // namespace zyl::host
