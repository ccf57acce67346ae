#include "smart-client/library/smart_library_integrity.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>

#include "platform/code_signature.hpp"
#include "platform/lower_hex.hpp"
#include "smart-client/library/impl/elf_shape.hpp"

namespace zyl::smart::ZYLSmartLibraryIntegrity {
namespace {

constexpr off_t kMinimumSize = 64;
constexpr off_t kMaximumSize = 256 * 1024 * 1024;
constexpr std::size_t kDigestLength = 64;

[[noreturn]] void fileError(const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), path.string());
}

struct CheckedFile {
  platform::UniqueFd fd;
  struct stat attributes {};
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> sha256{};
};

// Reads the whole file from one descriptor and checks its shape. The
// attributes come first, from the path itself, so a link is never followed
// and an oversized file never read.
CheckedFile readChecked(const std::filesystem::path& library) {
  struct stat before {};
  if (::lstat(library.c_str(), &before) != 0) fileError(library);
  if (S_ISLNK(before.st_mode) || !S_ISREG(before.st_mode)) throw Failure{};
  if (before.st_size < kMinimumSize || before.st_size > kMaximumSize) throw Failure{};

  CheckedFile checked;
  checked.fd.reset(::open(library.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!checked.fd) fileError(library);
  if (::fstat(checked.fd.get(), &checked.attributes) != 0) fileError(library);
  // The path may have been swapped between the two looks.
  if (checked.attributes.st_dev != before.st_dev || checked.attributes.st_ino != before.st_ino ||
      !S_ISREG(checked.attributes.st_mode))
    throw Failure{};

  const auto size = static_cast<std::size_t>(before.st_size);
  // Up to 256 MiB that the read overwrites at once: not zeroed first.
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size + 1);
  std::size_t filled = 0;
  while (filled < size + 1) {
    const auto count = ::read(checked.fd.get(), bytes.get() + filled, size + 1 - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) fileError(library);
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled != size) throw Failure{};  // grew or shrank while read
  const std::span<const std::uint8_t> file(bytes.get(), size);
  if (!impl::elfShapeAccepted(file)) throw Failure{};
  SHA256(file.data(), file.size(), checked.sha256.data());
  return checked;
}

}  // namespace

std::string payloadDigest(const std::filesystem::path& library) {
  return platform::lowerHex(readChecked(library).sha256);
}

void verify(const std::filesystem::path& library, const std::optional<std::string>& expected) {
  verifiedDescriptor(library, expected);
}

platform::UniqueFd verifiedDescriptor(const std::filesystem::path& library, const std::optional<std::string>& expected) {
  if (!expected || expected->size() != kDigestLength) throw Failure{};
  auto checked = readChecked(library);
  // Exact text: an upper-case digest in a manifest never matches.
  if (platform::lowerHex(checked.sha256) != *expected) throw Failure{};
  if (!platform::ownershipAccepted(checked.attributes)) throw Failure{};
  if (!platform::signatureAccepted(library, checked.sha256)) throw Failure{};
  return std::move(checked.fd);
}

}  // namespace zyl::smart::ZYLSmartLibraryIntegrity
