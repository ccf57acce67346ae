/*
 * Draws one random key, builds the four channel ciphers and the announcement from it, and wipes
 * both the temporary key and the announcement when they go.
 */
#include "stream-host/sender/media_session_crypto.hpp"

#include <openssl/crypto.h>

#include <algorithm>

#include "platform/secure_random.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {

// The temporary key: drawn from the system random source, wiped when it goes.
struct ZYLMediaSessionCrypto::SessionKey {
  std::array<std::uint8_t, core::kSealKeySize> bytes{};

  SessionKey() {
    if (platform::fillRandom(bytes) != 0) {
      throw ZYLSecureControlError::unavailable("Gagal membuat kunci enkripsi media");
    }
  }
  ~SessionKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  SessionKey(const SessionKey&) = delete;
  SessionKey& operator=(const SessionKey&) = delete;
};

// The temporary key lives until the delegated constructor returns, so it is wiped only after the
// ciphers and the announcement are built.
ZYLMediaSessionCrypto::ZYLMediaSessionCrypto(bool encrypted) : ZYLMediaSessionCrypto(encrypted, SessionKey{}) {}

// Each cipher counts its own sequence from 1 under the same key, so the channel numbers must
// differ to keep equal sequences apart.
ZYLMediaSessionCrypto::ZYLMediaSessionCrypto(bool encrypted, const SessionKey& key)
    : video(key.bytes, 1), audio(key.bytes, 2), input(key.bytes, 3), feedback(key.bytes, 4), encrypted_(encrypted) {
  constexpr std::array<std::uint8_t, 4> kMagic{'Z', 'K', 'E', 'Y'};
  std::copy(kMagic.begin(), kMagic.end(), securityHeader_.begin());
  securityHeader_[4] = encrypted ? 1 : 0;
  std::copy(key.bytes.begin(), key.bytes.end(), securityHeader_.begin() + 5);
}

ZYLMediaSessionCrypto::~ZYLMediaSessionCrypto() { OPENSSL_cleanse(securityHeader_.data(), securityHeader_.size()); }

}  // namespace zyl::host
