/*
 * Checks and makes detached EC signatures over a SHA-256 digest that the caller has already
 * computed. For checking, the signature is read from a sibling file whose name is the file's own
 * plus a suffix, then verified against the public key built into the program. Read failures travel
 * as an empty vector, which the verifying step refuses, so they end as a plain false. Signing
 * takes its private key from a PEM file and reports failures by throwing.
 */
#include "platform/code_signature.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/generated/code_signing_key.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::platform {
namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::vector<std::uint8_t> readSignature(const std::filesystem::path& file) {
  const auto path = file.string() + std::string(kSignatureSuffix);
  // O_NOFOLLOW refuses a symbolic link as the last path component. O_NONBLOCK keeps the open from
  // hanging on a FIFO, which the S_ISREG test then turns away.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat attributes {};
  if (!fd || ::fstat(fd.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode) || attributes.st_size < 1 ||
      attributes.st_size > static_cast<off_t>(kSignatureMaximum))
    return {};
  // The extra byte reveals a file that grew after fstat: for a size of 70 the buffer holds 71, and
  // filled must end at exactly 70. A file that shrank ends below that and is refused too.
  std::vector<std::uint8_t> signature(static_cast<std::size_t>(attributes.st_size) + 1);
  std::size_t filled = 0;
  while (filled < signature.size()) {
    const auto count = ::read(fd.get(), signature.data() + filled, signature.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {};
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled != static_cast<std::size_t>(attributes.st_size)) return {};
  signature.resize(filled);
  return signature;
}

std::unique_ptr<EVP_PKEY, FreeKey> publicKey() {
  const auto der = signingPublicKeyDer();
  // d2i_PUBKEY advances the pointer it is given, so it gets a local cursor.
  auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  return std::unique_ptr<EVP_PKEY, FreeKey>(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
}

}  // namespace

std::string_view signingPublicKeyDer() {
  return {reinterpret_cast<const char*>(generated::kSigningPublicKey), sizeof generated::kSigningPublicKey};
}

bool signatureAccepted(const std::filesystem::path& file, std::span<const std::uint8_t, 32> sha256) {
  return signatureBytesAccepted(readSignature(file), sha256);
}

bool signatureBytesAccepted(std::span<const std::uint8_t> signature, std::span<const std::uint8_t, 32> sha256) {
  if (signature.empty() || signature.size() > kSignatureMaximum) return false;
  const auto key = publicKey();
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) return false;
  const std::unique_ptr<EVP_PKEY_CTX, FreeContext> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  // The comparisons with 1 matter because OpenSSL also reports errors as negative values, which
  // would count as true. EVP_PKEY_verify takes the digest itself and doesn't hash it again.
  return context && EVP_PKEY_verify_init(context.get()) == 1 &&
         EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_verify(context.get(), signature.data(), signature.size(), sha256.data(), sha256.size()) == 1;
}

bool ownershipAccepted(const struct stat& attributes) {
  const bool owner = attributes.st_uid == 0 || attributes.st_uid == ::geteuid();
  // Mode 0644 passes, while 0664 fails on the group write bit even when the owner is right.
  return owner && (attributes.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::uint8_t> signDigest(std::span<const std::uint8_t, 32> sha256,
                                     const std::filesystem::path& privateKey) {
  const std::unique_ptr<std::FILE, CloseFile> keyFile(std::fopen(privateKey.c_str(), "rb"));
  if (!keyFile) throw std::runtime_error("cannot open the signing key " + privateKey.string());
  const std::unique_ptr<EVP_PKEY, FreeKey> key(PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC)
    throw std::runtime_error("the signing key is not an EC private key: " + privateKey.string());
  const std::unique_ptr<EVP_PKEY_CTX, FreeContext> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  std::size_t length = 0;
  // With a null output buffer, EVP_PKEY_sign only stores the maximum signature length in `length`.
  if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_sign(context.get(), nullptr, &length, sha256.data(), sha256.size()) != 1)
    throw std::runtime_error("cannot sign with " + privateKey.string());
  std::vector<std::uint8_t> signature(length);
  if (EVP_PKEY_sign(context.get(), signature.data(), &length, sha256.data(), sha256.size()) != 1)
    throw std::runtime_error("cannot sign with " + privateKey.string());
  // DER-encoded ECDSA signatures vary in size, so the second call may write fewer bytes than the
  // maximum; the unused tail is cut off here.
  signature.resize(length);
  return signature;
}

}  // namespace zyl::platform
