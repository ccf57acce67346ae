#include "platform/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "platform/secure_random.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;
using Problem = PrivateFolder::Problem;

// As many links as the system itself follows in one path.
constexpr int kMaximumLinks = 40;

struct Folder {
  UniqueFd fd;
  struct stat info {};
};

bool ownedByUsOrRoot(const struct stat& info) { return info.st_uid == ::geteuid() || info.st_uid == 0; }

// Only its owner can add, remove or rename what lies in it; in a sticky
// folder others can add their own entries but not touch anyone else's.
bool entriesStayPut(const struct stat& folder) {
  return (folder.st_mode & 022) == 0 || (folder.st_mode & S_ISVTX) != 0;
}

PrivateFolder problem(Problem kind, std::string reason) {
  PrivateFolder result;
  result.problem = kind;
  result.reason = std::move(reason);
  return result;
}

PrivateFolder systemProblem(int error, const std::string& where) {
  const Problem kind = error == ENOENT                  ? Problem::missing
                       : error == EACCES || error == EPERM ? Problem::denied
                                                           : Problem::failed;
  return problem(kind, where + ": " + std::strerror(error));
}

// A folder of the user's own: this user's, closed to others' writes; one
// others could only enter is closed to them.
std::optional<std::string> claim(int fd, const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) return "not a folder";
  if (info.st_uid != ::geteuid()) return "belongs to another user";
  if ((info.st_mode & 022) != 0) return "others may write in it";
  if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) return "cannot be closed to others";
  return std::nullopt;
}

std::deque<std::string> partsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::optional<std::string> linkTarget(int folder, const std::string& name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    if (target.size() >= 65536) return std::nullopt;
    target.resize(target.size() * 2);
  }
}

int openFolder(int parent, const std::string& name) {
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder on the way only needs to be passed through, not read: a folder
// of root's that others may only enter (0711) is as good as any.
int passFolder(int parent, const std::string& name) {
  return ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What lies at `name` in `parent` when it could not be opened as a folder.
bool isLink(int parent, const std::string& name) {
  struct stat entry {};
  return ::fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
}

}  // namespace

PrivateFolder openPrivateFolder(const fs::path& path, PrivateFolderRules rules) {
  std::error_code error;
  const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, error);
  if (error || path.empty()) return problem(Problem::failed, "no folder named");
  // Where the walk is: two descriptors at most, so that a process short of
  // them (a host under a small limit) still gets through.
  Folder current;
  const auto enter = [&current](UniqueFd fd) {
    if (!fd) return false;
    current.fd = std::move(fd);
    return ::fstat(current.fd.get(), &current.info) == 0;
  };
  const auto top = [&] { return enter(UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))); };
  if (!top()) return systemProblem(errno, "/");
  if (!ownedByUsOrRoot(current.info)) return problem(Problem::unsafe, "/ belongs to another user");
  // The names below "/" of where the walk is, for messages.
  std::vector<std::string> names;
  const auto walked = [&] {
    std::string shown;
    for (const auto& part : names) shown += "/" + part;
    return shown.empty() ? std::string("/") : shown;
  };
  const auto here = [&](const std::string& name) { return (names.empty() ? "" : walked()) + "/" + name; };
  std::deque<std::string> pending = partsOf(absolute.string());
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    const bool last = pending.empty();
    if (name == ".") continue;
    if (name == "..") {
      // The folder this one lies in, checked on the way down already.
      if (names.empty()) continue;
      if (!enter(UniqueFd(passFolder(current.fd.get(), "..")))) return systemProblem(errno, walked() + "/..");
      names.pop_back();
      continue;
    }
    // Whatever lies there now, someone else could replace it, or put theirs
    // there first.
    if (!entriesStayPut(current.info)) return problem(Problem::unsafe, walked() + " is open to other users' writes");
    int opened = passFolder(current.fd.get(), name);
    if (opened < 0 && errno == ENOENT && rules.create) {
      if (::mkdirat(current.fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return systemProblem(errno, here(name));
      opened = passFolder(current.fd.get(), name);
    }
    if (opened < 0) {
      const int cause = errno;
      if (cause != ENOTDIR && cause != ELOOP) return systemProblem(cause, here(name));
      if (!isLink(current.fd.get(), name)) return problem(Problem::unsafe, here(name) + " is not a folder");
      // A link is only as good as the folder it lies in and its owner.
      struct stat entry {};
      ::fstatat(current.fd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW);
      if (last && !rules.mayBeLink) return problem(Problem::unsafe, here(name) + " is a link");
      if ((current.info.st_mode & 022) != 0 && !ownedByUsOrRoot(entry))
        return problem(Problem::unsafe, here(name) + " is another user's link");
      if (++links > kMaximumLinks) return problem(Problem::unsafe, here(name) + ": too many links");
      const auto target = linkTarget(current.fd.get(), name);
      if (!target || target->empty()) return problem(Problem::failed, here(name) + ": unreadable link");
      const auto parts = partsOf(*target);
      pending.insert(pending.begin(), parts.begin(), parts.end());
      if (target->front() == '/') {
        if (!top()) return systemProblem(errno, "/");
        names.clear();
      }
      continue;
    }
    const std::string at = here(name);
    if (!enter(UniqueFd(opened))) return systemProblem(errno, at);
    if (!ownedByUsOrRoot(current.info)) return problem(Problem::unsafe, at + " belongs to another user");
    names.push_back(name);
  }
  if (names.empty()) return problem(Problem::unsafe, "/ is no one's private folder");
  // The folder itself is read and written: opened for that, from itself.
  Folder folder{UniqueFd(::openat(current.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))};
  if (!folder.fd) return systemProblem(errno, walked());
  if (::fstat(folder.fd.get(), &folder.info) != 0) return systemProblem(errno, walked());
  if (const auto wrong = claim(folder.fd.get(), folder.info)) return problem(Problem::unsafe, walked() + " " + *wrong);
  PrivateFolder result;
  result.fd = std::move(folder.fd);
  return result;
}

UniqueFd requirePrivateFolder(const fs::path& path, PrivateFolderRules rules) {
  PrivateFolder folder = openPrivateFolder(path, rules);
  if (!folder) throw PrivateFolderError(folder.problem, folder.reason);
  return std::move(folder.fd);
}

Problem checkFoldersBelow(int base, const fs::path& relative) {
  UniqueFd current;
  int at = base;
  for (const std::string& name : partsOf(relative.string())) {
    if (name == "." || name == "..") return Problem::unsafe;
    UniqueFd next(openFolder(at, name));
    if (!next) {
      if (errno == ENOENT) return Problem::none;
      struct stat entry {};
      if ((errno == ENOTDIR || errno == ELOOP) && ::fstatat(at, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(entry.st_mode))
        return Problem::none;  // nothing lies below a file, and writing there fails
      return errno == ENOTDIR || errno == ELOOP ? Problem::unsafe : systemProblem(errno, name).problem;
    }
    struct stat info {};
    if (::fstat(next.get(), &info) != 0) return Problem::failed;
    if (claim(next.get(), info)) return Problem::unsafe;
    current = std::move(next);
    at = current.get();
  }
  return Problem::none;
}

PrivateFolderError::PrivateFolderError(PrivateFolder::Problem problem, const std::string& reason)
    : std::system_error(problem == Problem::missing  ? std::make_error_code(std::errc::no_such_file_or_directory)
                        : problem == Problem::denied ? std::make_error_code(std::errc::permission_denied)
                        : problem == Problem::unsafe ? std::make_error_code(std::errc::operation_not_permitted)
                                                     : std::make_error_code(std::errc::io_error),
                        reason),
      problem_(problem) {}

UniqueFd openPrivateFile(int folder, const std::string& name, int flags, mode_t mode) {
  UniqueFd fd(::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd) {
    // Refused as a link, reported as one.
    if (errno == ELOOP || (errno == ENOTDIR && isLink(folder, name))) errno = ELOOP;
    return fd;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return UniqueFd();
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return UniqueFd();
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    errno = EPERM;
    return UniqueFd();
  }
  return fd;
}

void replacePrivateFile(int folder, const std::string& name, std::string_view bytes, mode_t mode) {
  const auto fail = [&](int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what + " " + name);
  };
  const std::string temporary = "." + name + "." + randomHex32() + ".tmp";
  UniqueFd fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) fail(errno, "cannot create a temporary file for");
  const auto abandon = [&](const std::string& what) {
    const int error = errno;
    fd.reset();
    ::unlinkat(folder, temporary.c_str(), 0);
    fail(error, what);
  };
  // The process's umask must not loosen or tighten it.
  if (::fchmod(fd.get(), mode) != 0) abandon("cannot set the mode of");
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;
    if (written <= 0) abandon("cannot write");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd.get()) != 0) abandon("cannot write");
  if (::close(fd.release()) != 0) abandon("cannot write");
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) abandon("cannot replace");
  ::fsync(folder);
}

}  // namespace zyl::platform
