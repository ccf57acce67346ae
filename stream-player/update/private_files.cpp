/*
 * Reads and replaces small files through descriptors, so that the checks apply to the very file
 * that is used. Reading reports its outcome in the result, while writing and folder creation
 * throw. writeAll reports through errno, which its caller must pick up before another call changes
 * it.
 */
#include "stream-player/update/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/private_folder.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::player {
namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), path.string());
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, and callers report errno, so one is supplied.
    if (written == 0) errno = EIO;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

SmallFile readSmallFile(const std::filesystem::path& file, std::size_t limit) {
  SmallFile result;
  // O_NONBLOCK keeps a FIFO at this path from blocking the open until a writer comes; the S_ISREG
  // test then turns it away.
  platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    // A file in the way of a folder above means the name is not there either.
    if (errno == ENOENT || errno == ENOTDIR) result.outcome = SmallFile::Outcome::missing;
    return result;
  }
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_uid != ::geteuid() && info.st_uid != 0))
    return result;
  // One byte past the bound tells a file that grew past it while read.
  std::string bytes(limit + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return result;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) return result;
  bytes.resize(filled);
  result.outcome = SmallFile::Outcome::read;
  result.bytes = std::move(bytes);
  return result;
}

void createPrivateFolder(const std::filesystem::path& folder) {
  platform::requirePrivateFolder(folder, {.create = true});
}

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  // A leftover of an interrupted write (or a link put there) goes first.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) fail(errno, temporary);
  platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) fail(errno, temporary);
  int error = 0;
  if (!writeAll(fd.get(), bytes)) error = errno;
  // The umask may have taken bits from the mode given to open; fchmod sets it exactly.
  if (error == 0 && ::fchmod(fd.get(), mode) != 0) error = errno;
  // release gives up ownership first, so the descriptor is not closed a second time.
  if (error == 0 && ::close(fd.release()) != 0) error = errno;
  // The rename replaces the old file in one step: a reader finds the old content or the new, not a
  // half-written file.
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    fd.reset();
    ::unlink(temporary.c_str());
    fail(error, file);
  }
}

}  // namespace zyl::player
