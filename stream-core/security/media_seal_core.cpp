/*
 * Seals and opens datagrams made of a 16-byte header, the ciphertext and a 16-byte tag with
 * AES-128-GCM. The header is authenticated but not encrypted, and its channel and sequence also
 * form the nonce, so no separate nonce is sent. Sealing and opening have a context each, which
 * keeps its key schedule from one datagram to the next; the opening one is made by the first open
 * after a key is set. Calls change these contexts, so the calls on one core must not overlap.
 */
#include "stream-core/security/media_seal_core.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace zyl::core {
namespace {

constexpr std::size_t kNonceSize = 12;

std::uint64_t bigEndian(std::uint64_t value) noexcept {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(value);
  return value;
}

// The header and the nonce are written as whole words: byte by byte, the
// cipher's wide reads of them straight after would wait on the stores.
void writeHeader(std::uint8_t channel, std::uint64_t sequence, std::uint8_t* out) noexcept {
  // Bytes 0 to 3 are the magic, 4 the channel, 5 to 7 zero and 8 to 15 the sequence; open() reads
  // the channel and sequence back from these offsets.
  std::array<std::uint8_t, 8> front{kSealMagic[0], kSealMagic[1], kSealMagic[2], kSealMagic[3], channel, 0, 0, 0};
  const std::uint64_t counter = bigEndian(sequence);
  std::memcpy(out, front.data(), front.size());
  std::memcpy(out + 8, &counter, sizeof counter);
}

// 00 00 00, the channel, then the eight sequence bytes as the header holds them.
std::array<std::uint8_t, kNonceSize> nonceOf(std::uint8_t channel, std::uint64_t sequence) noexcept {
  // Channel 2 with sequence 1 gives 00 00 00 02 00 00 00 00 00 00 00 01. Having the channel in it
  // lets two channels use the same sequence under one key without sharing a nonce.
  std::array<std::uint8_t, kNonceSize> nonce{0, 0, 0, channel};
  const std::uint64_t counter = bigEndian(sequence);
  std::memcpy(nonce.data() + 4, &counter, sizeof counter);
  return nonce;
}

}  // namespace

const char* AESGCMError::what() const noexcept {
  switch (kind_) {
    case Case::incorrectKeySize: return "incorrect_key_size";
    case Case::authenticationFailure: return "authentication_failure";
    case Case::cipherFailure: return "cipher_failure";
  }
  return "aes_gcm_error";
}

void MediaSealCore::ContextFree::operator()(evp_cipher_ctx_st* context) const noexcept {
  EVP_CIPHER_CTX_free(context);  // wipes the key schedule
}

MediaSealCore::MediaSealCore(std::span<const std::uint8_t> key) {
  if (key.size() != kSealKeySize) throw AESGCMError::incorrectKeySize();
  context_.reset(EVP_CIPHER_CTX_new());
  if (!context_) throw AESGCMError::cipherFailure();
  // Selects the cipher without a key; rekey() then passes only a key, and relies on this choice
  // being in place.
  if (EVP_CipherInit_ex(context_.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr, 1) != 1) {
    throw AESGCMError::cipherFailure();
  }
  rekey(key);
}

MediaSealCore::~MediaSealCore() { OPENSSL_cleanse(key_.data(), key_.size()); }

MediaSealCore::MediaSealCore(MediaSealCore&& other) noexcept
    : context_(std::move(other.context_)),
      openContext_(std::move(other.openContext_)),
      openChannel_(other.openChannel_),
      key_(other.key_) {
  // Moving an array copies it, so the source's key has to be erased by hand. The source is left
  // without contexts: seal() and open() on it return false and rekey() throws.
  OPENSSL_cleanse(other.key_.data(), other.key_.size());
}

MediaSealCore& MediaSealCore::operator=(MediaSealCore&& other) noexcept {
  // Without this test, assigning a core to itself would erase its own key.
  if (this != &other) {
    context_ = std::move(other.context_);
    openContext_ = std::move(other.openContext_);
    openChannel_ = other.openChannel_;
    key_ = other.key_;
    OPENSSL_cleanse(other.key_.data(), other.key_.size());
  }
  return *this;
}

bool MediaSealCore::holdsKey(std::span<const std::uint8_t> key) const noexcept {
  // The context test keeps a moved-from core from claiming a key, and CRYPTO_memcmp takes the same
  // time wherever the keys differ.
  return context_ && key.size() == key_.size() && CRYPTO_memcmp(key.data(), key_.data(), key_.size()) == 0;
}

void MediaSealCore::rekey(std::span<const std::uint8_t> key) {
  if (key.size() != kSealKeySize) throw AESGCMError::incorrectKeySize();
  if (!context_) throw AESGCMError::cipherFailure();
  // The key schedule is made once here; each datagram only sets its nonce.
  if (EVP_CipherInit_ex(context_.get(), nullptr, nullptr, key.data(), nullptr, 1) != 1) {
    throw AESGCMError::cipherFailure();
  }
  // Kept because the opening context is made later, from this copy.
  std::copy(key.begin(), key.end(), key_.begin());
  // The old opening context still carries the previous key's schedule; dropping it makes the next
  // open() build one with the new key.
  openContext_.reset();
  openChannel_ = 0;
}

bool MediaSealCore::prepareOpening() noexcept {
  openContext_.reset(EVP_CIPHER_CTX_new());
  openChannel_ = 0;
  // The last argument, 0, selects decryption. No nonce is given, as open() sets one for each
  // datagram.
  if (openContext_ && EVP_CipherInit_ex(openContext_.get(), EVP_aes_128_gcm(), nullptr, key_.data(), nullptr, 0) == 1)
    return true;
  openContext_.reset();
  return false;
}

bool MediaSealCore::seal(std::span<const std::uint8_t> plaintext, std::uint8_t channel, std::uint64_t sequence,
                         std::span<std::uint8_t> out) noexcept {
  // The sizes must match exactly: 100 bytes of plaintext need an output of 132.
  if (!context_ || out.size() != plaintext.size() + kSealedOverhead) return false;
  EVP_CIPHER_CTX* context = context_.get();
  std::uint8_t* header = out.data();
  std::uint8_t* ciphertext = header + kSealHeaderSize;
  std::uint8_t* tag = ciphertext + plaintext.size();
  writeHeader(channel, sequence, header);
  const auto nonce = nonceOf(channel, sequence);
  int written = 0;
  // Passing only the nonce starts a new message while the cipher and key schedule stay. The update
  // with a null output feeds the header in as associated data, which GCM needs before any
  // plaintext.
  bool sealed = EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, nonce.data(), 1) == 1 &&
                EVP_CipherUpdate(context, nullptr, &written, header, static_cast<int>(kSealHeaderSize)) == 1;
  if (sealed && !plaintext.empty()) {
    sealed = EVP_CipherUpdate(context, ciphertext, &written, plaintext.data(), static_cast<int>(plaintext.size())) == 1;
  }
  // The tag exists only once the final step has run; that step adds no ciphertext in GCM, so the
  // tag's place can serve as its output.
  sealed = sealed && EVP_CipherFinal_ex(context, tag, &written) == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSealTagSize), tag) == 1;
  if (!sealed) OPENSSL_cleanse(out.data(), out.size());
  return sealed;
}

bool MediaSealCore::open(std::span<const std::uint8_t> datagram, std::span<std::uint8_t> out) noexcept {
  // The length is tested before the subtraction, which would otherwise wrap round for a datagram
  // shorter than header and tag.
  if (!context_ || datagram.size() < kSealedOverhead || out.size() != datagram.size() - kSealedOverhead) return false;
  if (!openContext_ && !prepareOpening()) return false;
  EVP_CIPHER_CTX* context = openContext_.get();
  const std::uint8_t* header = datagram.data();
  const std::uint8_t* ciphertext = header + kSealHeaderSize;
  std::array<std::uint8_t, kSealTagSize> tag{};
  std::copy_n(ciphertext + out.size(), kSealTagSize, tag.begin());
  // One parameter call per datagram instead of a cipher initialisation
  // (which looks the IV length up through the provider each time): the
  // expected tag and the sequence, plus the fixed part when the channel
  // changes. The cipher only reads the sequence bytes.
  std::array<std::uint8_t, 4> fixed{0, 0, 0, header[4]};
  // The sequence, like the tag, is copied out because OSSL_PARAM takes pointers to writable bytes
  // and the datagram is const.
  std::array<std::uint8_t, 8> sequence{};
  std::copy_n(header + 8, sequence.size(), sequence.begin());
  OSSL_PARAM parameters[4];
  std::size_t count = 0;
  parameters[count++] = OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag.data(), kSealTagSize);
  // A run of datagrams on one channel sends the fixed part once; a change of channel or a failed
  // parameter call makes the next one send it again.
  if (header[4] != openChannel_) {
    parameters[count++] = OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TLS1_IV_FIXED, fixed.data(),
                                                            fixed.size());
  }
  // Fills the last eight nonce bytes behind the fixed four. OpenSSL accepts this parameter only on
  // a decrypting context that already has its key and fixed part.
  parameters[count++] = OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TLS1_SET_IV_INV, sequence.data(),
                                                          sequence.size());
  parameters[count] = OSSL_PARAM_construct_end();
  openChannel_ = 0;  // unknown until the call succeeds
  int written = 0;
  bool opened = EVP_CIPHER_CTX_set_params(context, parameters) == 1;
  // Stays set even if the tag fails later, since the context has taken the fixed part by then.
  if (opened) openChannel_ = header[4];
  opened = opened && EVP_CipherUpdate(context, nullptr, &written, header, static_cast<int>(kSealHeaderSize)) == 1;
  if (opened && !out.empty()) {
    opened = EVP_CipherUpdate(context, out.data(), &written, ciphertext, static_cast<int>(out.size())) == 1;
  }
  // This step compares the tag; until it succeeds, the bytes in `out` are unverified. On failure
  // they are erased, which for an in-place open also destroys the ciphertext.
  opened = opened && EVP_CipherFinal_ex(context, tag.data(), &written) == 1;
  // Unverified plaintext never leaves this function.
  if (!opened) OPENSSL_cleanse(out.data(), out.size());
  return opened;
}

}  // namespace zyl::core
