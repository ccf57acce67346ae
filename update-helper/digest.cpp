/*
 * Computes SHA-256 through OpenSSL's EVP interface, streamed from a descriptor or in one call over
 * memory. The path variants open the file and pass it to the descriptor variant. A failure inside
 * OpenSSL carries the same word, "cache_read", as a failed read.
 */
#include "update-helper/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/lower_hex.hpp"
#include "platform/unique_fd.hpp"
#include "update-helper/failure.hpp"

namespace zyl::updates {
namespace {

constexpr std::size_t kBlock = 65536;

struct FreeDigest {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

Sha256 fileSha256(const std::filesystem::path& path) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) throw Failure("cache_read");
  return descriptorSha256(fd.get());
}

// The descriptor stays open and its offset ends at the end of the file, so a caller who wants the
// content afterwards must seek back first.
Sha256 descriptorSha256(int fd) {
  const std::unique_ptr<EVP_MD_CTX, FreeDigest> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw Failure("cache_read");
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    const auto count = ::read(fd, block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw Failure("cache_read");
    // An empty file comes here at once and yields the digest of empty input, not an error.
    if (count == 0) break;
    // Only the bytes just read count, as the rest of the block is stale: 70000 bytes arrive, with
    // full reads, as 65536 and then 4464.
    if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count)) != 1)
      throw Failure("cache_read");
  }
  Sha256 sha256{};
  if (EVP_DigestFinal_ex(context.get(), sha256.data(), nullptr) != 1) throw Failure("cache_read");
  return sha256;
}

Sha256 bytesSha256(std::string_view bytes) {
  Sha256 sha256{};
  if (EVP_Digest(bytes.data(), bytes.size(), sha256.data(), nullptr, EVP_sha256(), nullptr) != 1)
    throw Failure("cache_read");
  return sha256;
}

std::string lowerHex(const Sha256& sha256) { return platform::lowerHex(sha256); }

std::string digest(const std::filesystem::path& path) { return lowerHex(fileSha256(path)); }

}  // namespace zyl::updates
