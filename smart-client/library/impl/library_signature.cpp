#include "smart-client/library/impl/library_signature.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "smart-client/library/library_build.hpp"

namespace zyl::smart::impl {
namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// A DER ECDSA P-256 signature is at most 72 bytes; anything much larger is
// not one, and is not read.
constexpr off_t kSignatureMaximum = 256;

std::vector<std::uint8_t> readSignature(const std::filesystem::path& library) {
  const auto path = library.string() + std::string(library_build::kSignatureSuffix);
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat attributes {};
  if (!fd || ::fstat(fd.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode) || attributes.st_size < 1 ||
      attributes.st_size > kSignatureMaximum)
    return {};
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

std::unique_ptr<EVP_PKEY, FreeKey> signingKey() {
  const auto der = library_build::signingPublicKeyDer();
  auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  return std::unique_ptr<EVP_PKEY, FreeKey>(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
}

}  // namespace

bool signatureAccepted(const std::filesystem::path& library, std::span<const std::uint8_t, 32> sha256) {
  const auto signature = readSignature(library);
  if (signature.empty()) return false;
  const auto key = signingKey();
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) return false;
  const std::unique_ptr<EVP_PKEY_CTX, FreeContext> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  return context && EVP_PKEY_verify_init(context.get()) == 1 &&
         EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_verify(context.get(), signature.data(), signature.size(), sha256.data(), sha256.size()) == 1;
}

bool ownershipAccepted(const struct stat& attributes) {
  const bool owner = attributes.st_uid == 0 || attributes.st_uid == ::geteuid();
  return owner && (attributes.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace zyl::smart::impl
