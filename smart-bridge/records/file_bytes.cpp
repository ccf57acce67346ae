#include "smart-bridge/records/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet {

namespace {

Bytes readBytes(const std::filesystem::path& path, bool owner_only) {
  // O_NONBLOCK: opening a fifo must not wait for a writer.
  platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) throw Error(true);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<std::uint64_t>(status.st_size) > kFileBytes)
    throw Error(true);
  if (owner_only && (status.st_uid != ::geteuid() || (status.st_mode & 0077) != 0)) throw Error(true);

  return bounded_bytes(file.get());
}

}  // namespace

Bytes bounded_bytes(int fd) {
  // One byte more than allowed, so a file that grew after fstat is refused too.
  Bytes bytes(kFileBytes + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Error(true);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kFileBytes) throw Error(true);
  bytes.resize(filled);
  return bytes;
}

Bytes file_bytes(const std::filesystem::path& path) { return readBytes(path, false); }

Bytes private_file_bytes(const std::filesystem::path& path) { return readBytes(path, true); }

}  // namespace zyl::internet
