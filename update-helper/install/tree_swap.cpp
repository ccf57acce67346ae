#include "update-helper/install/tree_swap.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "update-helper/application_check.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/package.hpp"
#include "update-helper/tree_at.hpp"

namespace zyl::updates {
namespace {

constexpr std::string_view kCopyInfix = ".zyl-update-";
constexpr std::string_view kBackupInfix = ".zyl-backup-";

[[noreturn]] void throwError(const char* what, const std::string& name) {
  throw std::filesystem::filesystem_error(what, std::filesystem::path(name),
                                          std::error_code(errno, std::generic_category()));
}

// Whether the name has a leftover's form: the tree's name, an infix and a
// process id.
bool leftoverName(const std::string& entry, const std::string& name) {
  for (const auto infix : {kCopyInfix, kBackupInfix}) {
    const auto head = name + std::string(infix);
    if (!entry.starts_with(head) || entry.size() == head.size()) continue;
    return entry.find_first_not_of("0123456789", head.size()) == std::string::npos;
  }
  return false;
}

std::vector<std::string> entriesOf(int folder) {
  std::vector<std::string> names;
  walkTree(folder, [&](int, const std::string& name, const std::string&, const struct stat&) {
    names.push_back(name);
    return false;
  });
  return names;
}

}  // namespace

void recoverLeftovers(const InstallationPlace& place) {
  if (!place.parent) return;
  try {
    for (const auto& entry : entriesOf(place.parent.get())) {
      if (!leftoverName(entry, place.name)) continue;
      // A living run holds its folders locked; a process id might have been
      // given to another process since.
      const auto folder = openFolderAt(place.parent.get(), entry);
      if (folder && ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
      try {
        removeTreeAt(place.parent.get(), entry);
      } catch (const std::exception&) {
        // Left for a later run; a name of this run that stays taken fails it.
      }
    }
  } catch (const std::exception&) {
  }
}

void swapTree(const InstallationPlace& place, const PackageTree& tree, std::string_view version) {
  const int parent = place.parent.get();
  const auto copyName = place.name + std::string(kCopyInfix) + std::to_string(::getpid());
  struct stat status {};
  if (::fstatat(parent, copyName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    throw Failure("installation_target");
  if (::mkdirat(parent, copyName.c_str(), 0700) != 0) throw Failure("installation_target");
  // Both trees stay locked while they lie under this run's name: no other
  // run takes them for a dead one's.
  const auto copy = openFolderAt(parent, copyName);
  const auto old = openTree(place);
  try {
    if (!copy || !old || ::flock(copy.get(), LOCK_EX) != 0 || ::flock(old.get(), LOCK_EX) != 0)
      throw Failure("installation_target");
    extractTree(package(), tree, copy.get(), "installation_target", true);
    if (!treeAccepted(copy.get(), version)) throw Failure("signature");
    if (::fsync(parent) != 0) throwError("cannot write to disk", place.path.parent_path().native());
    if (::renameat2(parent, copyName.c_str(), parent, place.name.c_str(), RENAME_EXCHANGE) != 0)
      throwError("cannot exchange the installed tree with the new one", place.path.native());
  } catch (...) {
    try {
      removeTreeAt(parent, copyName);
    } catch (...) {
      // The next run removes it.
    }
    throw;
  }
  // The new tree is in place; the old one goes.
  (void)::fsync(parent);
  removeTreeAt(parent, copyName);
}

}  // namespace zyl::updates
