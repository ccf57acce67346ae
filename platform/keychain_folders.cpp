#include "platform/keychain_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zyl::platform::keychain_folders {
namespace {

namespace fs = std::filesystem;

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

// A folder of the store itself.
KeychainStatus claim(int fd, const struct stat& info) {
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) return kKeychainIOError;
  if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) return kKeychainIOError;
  return kKeychainSuccess;
}

KeychainStatus refusal(int error) {
  return error == EACCES || error == EPERM ? kKeychainRefused : kKeychainIOError;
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

std::optional<Folder> top() {
  Folder folder{UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC))};
  if (!folder.fd || ::fstat(folder.fd.get(), &folder.info) != 0 || !ownedByUsOrRoot(folder.info)) return std::nullopt;
  return folder;
}

}  // namespace

KeychainStatus openRoot(const fs::path& root, RootRules rules, UniqueFd& fd) {
  std::error_code error;
  const fs::path absolute = root.is_absolute() ? root : fs::absolute(root, error);
  if (error || root.empty()) return kKeychainIOError;
  auto start = top();
  if (!start) return kKeychainIOError;
  // The folders from "/" down to where the walk is; ".." goes back up it.
  std::vector<Folder> chain;
  chain.push_back(std::move(*start));
  std::deque<std::string> pending = partsOf(absolute.string());
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    const bool isRoot = pending.empty();
    if (name == ".") continue;
    if (name == "..") {
      if (chain.size() > 1) chain.pop_back();
      continue;
    }
    const Folder& parent = chain.back();
    // Whatever lies there now, someone else could replace it, or put theirs
    // there first.
    if (!entriesStayPut(parent.info)) return kKeychainIOError;
    int opened = openFolder(parent.fd.get(), name);
    if (opened < 0 && errno == ENOENT && rules.create) {
      if (::mkdirat(parent.fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return refusal(errno);
      opened = openFolder(parent.fd.get(), name);
    }
    if (opened < 0) {
      if (errno == ENOENT) return rules.create ? kKeychainIOError : kKeychainItemNotFound;
      if (errno != ENOTDIR) return refusal(errno);
      struct stat entry {};
      if (::fstatat(parent.fd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(entry.st_mode))
        return kKeychainIOError;  // a file where a folder belongs
      // A link is only as good as the folder it lies in and its owner.
      if ((isRoot && !rules.mayBeLink) || ((parent.info.st_mode & 022) != 0 && !ownedByUsOrRoot(entry)) ||
          ++links > kMaximumLinks)
        return kKeychainIOError;
      const auto target = linkTarget(parent.fd.get(), name);
      if (!target || target->empty()) return kKeychainIOError;
      const auto parts = partsOf(*target);
      pending.insert(pending.begin(), parts.begin(), parts.end());
      if (target->front() == '/') chain.resize(1);
      continue;
    }
    Folder child{UniqueFd(opened)};
    if (::fstat(child.fd.get(), &child.info) != 0 || !ownedByUsOrRoot(child.info)) return kKeychainIOError;
    chain.push_back(std::move(child));
  }
  if (chain.size() < 2) return kKeychainIOError;  // "/" is no one's store
  Folder& store = chain.back();
  if (const auto status = claim(store.fd.get(), store.info); status != kKeychainSuccess) return status;
  fd = std::move(store.fd);
  return kKeychainSuccess;
}

KeychainStatus secureBelow(int root, const fs::path& relative) {
  UniqueFd current;
  int at = root;
  for (const std::string& name : partsOf(relative.string())) {
    if (name == "." || name == "..") return kKeychainIOError;
    UniqueFd next(openFolder(at, name));
    if (!next) {
      if (errno == ENOENT) return kKeychainSuccess;
      struct stat entry {};
      if (errno == ENOTDIR && ::fstatat(at, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode))
        return kKeychainSuccess;  // nothing lies below a file, and writing there fails
      return kKeychainIOError;
    }
    struct stat info {};
    if (::fstat(next.get(), &info) != 0) return kKeychainIOError;
    if (const auto status = claim(next.get(), info); status != kKeychainSuccess) return status;
    current = std::move(next);
    at = current.get();
  }
  return kKeychainSuccess;
}

}  // namespace zyl::platform::keychain_folders
