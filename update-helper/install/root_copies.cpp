/*
 * Gives one run a private folder and copies chosen files into it under a size bound. The
 * constructor creates, opens and locks the folder, copies go in through that open handle, and the
 * destructor deletes it. The lock is how runs recognise each other: the sweep for leftovers passes
 * over a folder it cannot lock, so the handle must stay open as long as the object lives.
 */
#include "update-helper/install/root_copies.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "update-helper/failure.hpp"
#include "update-helper/tree_at.hpp"

namespace zyl::updates {
namespace {

constexpr std::size_t kBlock = 65536;
constexpr const char* kFolder = "/var/tmp";
constexpr std::string_view kPrefix = "zyl-update-";

// The process id in "zyl-update-<pid>-XXXXXX".
std::optional<pid_t> runOf(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const auto dash = name.find('-');
  // After the prefix, "1234-AbCdEf" has its dash at 4 and a length of 4 + 7 = 11. At most seven
  // digits are taken, so the sum below stays within pid_t.
  if (dash == 0 || dash == std::string_view::npos || dash > 7 || name.size() != dash + 7) return std::nullopt;
  pid_t pid = 0;
  for (const char digit : name.substr(0, dash)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    pid = pid * 10 + (digit - '0');
  }
  return pid;
}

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
  std::string templateName = std::string(kFolder) + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(templateName.data()) == nullptr) throw Failure("cache_write");
  path_ = templateName;
  folder_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A constructor that throws gets no destructor call, so the new folder is removed by hand here.
  if (!folder_ || ::flock(folder_.get(), LOCK_EX) != 0) {
    ::rmdir(path_.c_str());
    throw Failure("cache_write");
  }
}

void RootCopies::recoverLeftovers() {
  try {
    const auto folder = openFolderAt(AT_FDCWD, kFolder);
    if (!folder) return;
    std::vector<std::string> names;
    // Names are collected first and removed after the walk, so the folder does not change while it
    // is being read.
    walkTree(folder.get(), [&](int, const std::string& name, const std::string&, const struct stat& status) {
      if (runOf(name) && S_ISDIR(status.st_mode) && status.st_uid == 0) names.push_back(name);
      return false;
    });
    for (const auto& name : names) {
      // A living run holds its folder locked.
      const auto leftover = openFolderAt(folder.get(), name);
      // The lock taken here lasts until the end of this round, so it covers the removal.
      if (!leftover || ::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0) continue;
      try {
        removeTreeAt(folder.get(), name);
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
}

// The handle is closed only after this body, so the folder is still locked while it is being
// deleted.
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
  // O_EXCL makes a second copy of the same name fail with "cache_write" rather than overwrite the
  // first.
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
    // Tested before the write: with a limit of 100, byte 101 is never written. A partial copy
    // stays until the destructor removes the folder.
    if (copied > limit) throw Failure(tooLarge);
    if (!writeAll(copy.get(), block, static_cast<std::size_t>(count))) throw Failure("cache_write");
  }
}

}  // namespace zyl::updates
