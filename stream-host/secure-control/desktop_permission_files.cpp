#include "stream-host/secure-control/desktop_permission_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/unique_fd.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::host::DesktopPermissionFiles {

namespace fs = std::filesystem;
using platform::UniqueFd;
using smart::DesktopWire::Failure;

namespace {

[[noreturn]] void invalid() { throw Failure::invalid(); }

// Owned by us and closed to everyone else.
bool ownerOnly(const struct stat& info) { return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0; }

void makeFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return;
  if (errno == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
    makeFolder(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return;
  }
  throw fs::filesystem_error("cannot create folder", folder, std::error_code(errno, std::system_category()));
}

// Writes everything; false on an error or a write that makes no progress.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void prepare(const fs::path& folder) {
  makeFolder(folder);
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !ownerOnly(info)) invalid();
}

std::optional<std::string> read(std::string_view name, const fs::path& folder) {
  prepare(folder);
  const fs::path path = folder / name;
  // Non-blocking, so a FIFO planted here is refused below instead of
  // hanging the open until a writer comes.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    invalid();
  }
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !ownerOnly(info) || info.st_size < 0 ||
      static_cast<std::size_t>(info.st_size) > kFileLimit)
    invalid();
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) invalid();
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

void write(std::string_view bytes, std::string_view name, const fs::path& folder) {
  prepare(folder);
  if (bytes.size() > kFileLimit) invalid();
  const fs::path target = folder / name;
  // Never named after the target: a scan for "lease-" must not see a file
  // still being written.
  const fs::path temporary = folder / (".pending-" + smart::DesktopWire::nonce());
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) invalid();
  if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
    fd.reset();
    ::unlink(temporary.c_str());
    invalid();
  }
}

void remove(std::string_view name, const fs::path& folder) {
  prepare(folder);
  const fs::path path = folder / name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) invalid();
}

bool validFingerprint(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace zyl::host::DesktopPermissionFiles
