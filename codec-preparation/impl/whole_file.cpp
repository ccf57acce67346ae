#include "codec-preparation/impl/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/private_folder.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::codec::impl {

std::optional<std::string> readFile(int folder, const std::string& name, std::uintmax_t limit) {
  const platform::UniqueFd fd = platform::openPrivateFile(folder, name, O_RDONLY);
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || static_cast<std::uintmax_t>(info.st_size) > limit) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return std::nullopt;
  }
}

void writeAtomically(int folder, const std::string& name, const std::string& bytes) {
  platform::replacePrivateFile(folder, name, bytes, 0600);
}

}  // namespace zyl::codec::impl
