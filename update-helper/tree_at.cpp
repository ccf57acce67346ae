/*
 * Walks, removes and syncs folder trees through open descriptors instead of whole paths. walkTree
 * and removeTreeAt both take a folder's names from namesIn, examine each without following links
 * and descend through openFolderAt; syncTree is a visitor on top of walkTree. Recursion keeps a
 * folder open while its contents are handled, so the depth of a tree costs descriptors.
 */
#include "update-helper/tree_at.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zyl::updates {
namespace {

// The default argument reads errno at the call. Callers that clean up first save the value and
// pass it, since the cleanup may change errno.
[[noreturn]] void throwError(const char* what, const std::string& path, int error = errno) {
  throw std::filesystem::filesystem_error(what, std::filesystem::path(path),
                                          std::error_code(error, std::generic_category()));
}

// The names in the folder, "." and ".." left out, in byte order.
std::vector<std::string> namesIn(int folder, const std::string& path) {
  // fdopendir takes over the descriptor and closedir closes it, so a duplicate protects the
  // caller's. Duplicates share one read position, hence the rewind before reading.
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throwError("cannot list a folder", path);
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    const int error = errno;
    ::close(copy);
    throwError("cannot list a folder", path, error);
  }
  ::rewinddir(listing);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) throwError("cannot list a folder", path, error);
  std::sort(names.begin(), names.end());
  return names;
}

// All names are read before the first visit, so a visitor may change the folder's entries without
// upsetting the iteration.
void walkBelow(int folder, const std::string& prefix, const TreeVisitor& visit) {
  for (const auto& name : namesIn(folder, prefix)) {
    const auto relative = prefix.empty() ? name : prefix + "/" + name;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) throwError("cannot examine", relative);
    if (!visit(folder, name, relative, status) || !S_ISDIR(status.st_mode)) continue;
    // Opened only after the visit, so the visitor can still change the folder's mode. If a link
    // has taken its place since fstatat, the open fails and the walk throws.
    const auto child = openFolderAt(folder, name);
    if (!child) throwError("cannot open a folder", relative);
    walkBelow(child.get(), relative, visit);
  }
}

void syncOrThrow(int fd, const std::string& path) {
  if (::fsync(fd) != 0) throwError("cannot write to disk", path);
}

}  // namespace

platform::UniqueFd openFolderAt(int parent, const std::string& name) {
  // O_NOFOLLOW covers the last component only; links earlier in a longer path are still followed.
  return platform::UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

platform::UniqueFd openBelow(int root, std::string_view relative, int flags) {
  // The duplicate leaves `root` open for its owner. It is also the result for an empty path, where
  // `flags` has no effect.
  platform::UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  while (current && !relative.empty()) {
    const auto slash = relative.find('/');
    const std::string component(relative.substr(0, slash));
    // For "a/b/c", a and b are opened as folders by earlier rounds and only c reaches this branch
    // with the caller's flags.
    if (slash == std::string_view::npos) {
      relative = {};
      return platform::UniqueFd(::openat(current.get(), component.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    }
    relative.remove_prefix(slash + 1);
    current = openFolderAt(current.get(), component);
  }
  return current;
}

void walkTree(int folder, const TreeVisitor& visit) { walkBelow(folder, "", visit); }

void removeTreeAt(int parent, const std::string& name) {
  struct stat status {};
  if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    throwError("cannot examine", name);
  }
  if (S_ISDIR(status.st_mode)) {
    const auto folder = openFolderAt(parent, name);
    if (!folder) throwError("cannot open a folder", name);
    // A folder its owner may not write keeps its contents otherwise.
    if ((status.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(folder.get(), (status.st_mode & 07777) | S_IRWXU);
    for (const auto& child : namesIn(folder.get(), name)) removeTreeAt(folder.get(), child);
  }
  // The contents are gone by now, as AT_REMOVEDIR takes only an empty folder. ENOENT means the
  // entry vanished in the meantime, which is the wanted outcome.
  if (::unlinkat(parent, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
    throwError("cannot remove", name);
}

void syncTree(int folder) {
  walkTree(folder, [](int parent, const std::string& name, const std::string& relative, const struct stat& status) {
    // Links and special files have no contents to sync here, and opening a device could have
    // effects of its own.
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return true;
    // O_NONBLOCK keeps the open from waiting for a writer should a FIFO have replaced the file
    // since it was examined.
    const platform::UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) throwError("cannot open", relative);
    syncOrThrow(fd.get(), relative);
    return true;
  });
  // The walk does not visit its starting folder, whose own entries need an fsync too.
  syncOrThrow(folder, ".");
}

}  // namespace zyl::updates
