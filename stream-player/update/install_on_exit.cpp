// The hand-over at quit: a copy of the helper, which survives the
// replacement of the installation, is started to wait for this process's
// end and then install the downloaded update.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/unique_fd.hpp"
#include "stream-player/update/desktop_updater.hpp"
#include "stream-player/update/private_files.hpp"

namespace zyl::player {
namespace {

[[noreturn]] void throwError(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

void copyAll(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwError(errno, "read helper");
    if (got == 0) return;
    if (!writeAll(to, std::string_view(buffer, static_cast<std::size_t>(got)))) throwError(errno, "write helper copy");
  }
}

struct HelperCopy {
  std::filesystem::path path;
  platform::UniqueFd fd;  // the copy itself, read-only: what is started
};

// Copies `helper` into `cache` as kHelperName, mode 0700, and answers the
// copy's path and a read-only descriptor of the very file written, opened
// through the writing one: whatever is put at the path afterwards is not
// what runs. The folder must be a real folder of this user that nobody
// else may write to, since what lies there is run after we are gone.
HelperCopy copyHelper(const std::filesystem::path& helper, const std::filesystem::path& cache) {
  platform::UniqueFd folder(::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) throwError(errno, "open cache folder");
  struct stat info{};
  if (::fstat(folder.get(), &info) != 0) throwError(errno, "inspect cache folder");
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throwError(EPERM, "cache folder not private");

  platform::UniqueFd source(::open(helper.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) throwError(errno, "open helper");
  const std::string name(kHelperName);
  const std::string temporary = name + ".tmp";
  if (::unlinkat(folder.get(), temporary.c_str(), 0) != 0 && errno != ENOENT) throwError(errno, "remove stale copy");
  platform::UniqueFd copy(
      ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (!copy) throwError(errno, "create helper copy");
  try {
    copyAll(source.get(), copy.get());
    if (::fchmod(copy.get(), 0700) != 0) throwError(errno, "mode of helper copy");
    // A file open for writing cannot be run: the reading descriptor comes
    // from the writing one, which then closes.
    const std::string written = "/proc/self/fd/" + std::to_string(copy.get());
    platform::UniqueFd reading(::open(written.c_str(), O_RDONLY | O_CLOEXEC));
    if (!reading) throwError(errno, "reopen helper copy");
    if (::close(copy.release()) != 0) throwError(errno, "close helper copy");
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) throwError(errno, "rename helper copy");
    return {cache / name, std::move(reading)};
  } catch (...) {
    copy.reset();
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    throw;
  }
}

}  // namespace

void DesktopUpdater::installOnExit(bool activitiesStopped) {
  if (review_ || !installationAllowed_ || !activitiesStopped) return;
  if (!automatic_ && !requested_) return;
  // A running download is waited for by the helper's own lock.
  if (state_.status != "ready" && !(automatic_ && state_.status == "downloading")) return;
  try {
    createPrivateFolder(locations_.cache);
    const auto copy = copyHelper(locations_.helper, locations_.cache);
    auto arguments = this->arguments("apply");
    arguments.push_back(std::to_string(::getpid()));
    arguments.push_back(locations_.bundle.string());
    // Started through the descriptor it was written by (our own, which the
    // child resolves while we wait for its start), never by its path.
    const auto descriptor = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(copy.fd.get());
    platform::ChildProcess::launchDetached(descriptor, copy.path.string(), arguments);
  } catch (const std::exception&) {
    // The application terminates anyway; the update waits for the next quit.
    launchFailed_ = true;
    fail("operation_failed");
    publish();
  }
}

}  // namespace zyl::player
