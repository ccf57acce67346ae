#include "update-helper/install/root_copies.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "update-helper/failure.hpp"

namespace zyl::updates {
namespace {

constexpr std::size_t kBlock = 65536;

bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const auto count = ::write(fd, bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

RootCopies::RootCopies() {
  std::string templateName = "/var/tmp/zyl-update-XXXXXX";
  if (::mkdtemp(templateName.data()) == nullptr) throw Failure("cache_write");
  path_ = templateName;
  folder_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder_) {
    ::rmdir(path_.c_str());
    throw Failure("cache_write");
  }
}

RootCopies::~RootCopies() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void RootCopies::take(int from, const std::string& name, std::uint64_t limit, const char* unusable,
                      const char* tooLarge) {
  const platform::UniqueFd source(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat attributes {};
  if (!source || ::fstat(source.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode)) throw Failure(unusable);
  if (static_cast<std::uint64_t>(attributes.st_size) > limit) throw Failure(tooLarge);
  const platform::UniqueFd copy(
      ::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy) throw Failure("cache_write");
  char block[kBlock];
  // The file may grow while it is read: the bound holds for what is copied.
  for (std::uint64_t copied = 0;;) {
    const auto count = ::read(source.get(), block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw Failure(unusable);
    if (count == 0) return;
    copied += static_cast<std::uint64_t>(count);
    if (copied > limit) throw Failure(tooLarge);
    if (!writeAll(copy.get(), block, static_cast<std::size_t>(count))) throw Failure("cache_write");
  }
}

}  // namespace zyl::updates
