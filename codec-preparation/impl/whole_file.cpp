#include "codec-preparation/impl/whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/unique_fd.hpp"

namespace zyl::codec::impl {
namespace {

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& path, std::uintmax_t limit) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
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

void writeAtomically(const std::filesystem::path& path, const std::string& bytes) {
  std::string temporary = path.string() + ".XXXXXX";
  platform::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) throwErrno("cannot create the codec inventory's temporary file");
  const auto fail = [&temporary](const char* what) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    throwErrno(what);
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("cannot write the codec inventory");
    }
    written += static_cast<std::size_t>(put);
  }
  if (::fsync(fd.get()) != 0) fail("cannot write the codec inventory");
  if (::close(fd.release()) != 0) fail("cannot write the codec inventory");
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace the codec inventory");
}

}  // namespace zyl::codec::impl
