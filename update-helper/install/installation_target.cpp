/*
 * Finds the installed tree and judges whether an update may replace it. The user's place comes
 * from a given path and may come back without an open parent; root's place is derived from the
 * running executable and throws instead. Later steps reach the tree through the held parent and a
 * name, and the final check puts its questions to one open handle of the tree.
 */
#include "update-helper/install/installation_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "update-helper/application_check.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/tree_at.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

std::string treeName() { return std::filesystem::path(packagePrefix()).filename().native(); }

// Mode 0755 owned by root passes; 0775 fails for its group write bit, and 1777 fails despite the
// sticky bit.
bool rootsAlone(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A record that is missing, cannot be parsed or has no version ends in the same
// "installation_target", because a parser's Failure is swallowed here and replaced below.
std::string recordedVersion(int tree) {
  try {
    const auto fd = openBelow(tree, kBundleRecord, O_RDONLY | O_NONBLOCK);
    std::string text;
    char block[4096];
    for (;;) {
      if (!fd) break;
      const auto count = ::read(fd.get(), block, sizeof block);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0 || text.size() > kKeyValueLimit) break;
      text.append(block, static_cast<std::size_t>(count));
    }
    const auto record = fields(text);
    const auto found = record.find("version");
    if (found != record.end()) return found->second;
  } catch (const Failure&) {
  }
  throw Failure("installation_target");
}

bool receiptThere(int tree) {
  const std::filesystem::path receipt(kStoreReceipt);
  const auto folder = openBelow(tree, receipt.parent_path().native(), O_RDONLY | O_DIRECTORY);
  // Only ENOENT counts as no receipt. With another error, such as EACCES, the answer is yes, so a
  // tree that cannot be examined is left to its store.
  if (!folder) return errno != ENOENT;
  struct stat status {};
  return ::fstatat(folder.get(), receipt.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace

InstallationPlace userPlace(const std::filesystem::path& target) {
  InstallationPlace place;
  place.path = target;
  place.name = treeName();
  // "/opt/../x" fails the comparison with its normal form, and a trailing slash leaves no file
  // name; in both cases the parent stays closed and openTree() returns nothing.
  if (target.has_root_directory() && target.native() == target.lexically_normal().native() && target.has_filename() &&
      target.filename() == place.name)
    place.parent = openFolderAt(AT_FDCWD, target.parent_path().native());
  return place;
}

InstallationPlace rootPlace() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto suffix = std::filesystem::path(kInstalledHelper);
  auto tree = executable;
  // Drops one component for each of the suffix's three: /a/b/lib/zyl-stream/zyl-update-helper
  // gives /a/b. Joining the suffix back on below proves that the dropped names were the expected
  // ones.
  for (auto component = suffix.begin(); component != suffix.end(); ++component) tree = tree.parent_path();
  if (error || !executable.is_absolute() || (tree / suffix) != executable) throw Failure("installation_target");

  InstallationPlace place;
  place.path = tree;
  place.name = treeName();
  if (tree.filename() != place.name) throw Failure("installation_target");
  platform::UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!folder || ::fstat(folder.get(), &status) != 0 || !rootsAlone(status)) throw Failure("installation_target");
  // Each folder is opened relative to the one before and examined through its own handle, so what
  // was checked is what stays held.
  for (const auto& component : tree.parent_path().relative_path()) {
    folder = openFolderAt(folder.get(), component.native());
    if (!folder || ::fstat(folder.get(), &status) != 0 || !rootsAlone(status)) throw Failure("installation_target");
  }
  place.parent = std::move(folder);
  const auto opened = openTree(place);
  if (!opened || ::fstat(opened.get(), &status) != 0 || !rootsAlone(status)) throw Failure("installation_target");
  // The helper found there is the very file running now.
  struct stat running {};
  struct stat found {};
  const auto helper = openBelow(opened.get(), kInstalledHelper, O_RDONLY | O_NONBLOCK);
  if (::stat("/proc/self/exe", &running) != 0 || !helper || ::fstat(helper.get(), &found) != 0 ||
      found.st_dev != running.st_dev || found.st_ino != running.st_ino)
    throw Failure("installation_target");
  return place;
}

platform::UniqueFd openTree(const InstallationPlace& place) {
  if (!place.parent) return {};
  return openFolderAt(place.parent.get(), place.name);
}

void checkInstallationTarget(const InstallationPlace& place, const Version& release) {
  const auto tree = openTree(place);
  if (!tree || !treeAccepted(tree.get(), "")) throw Failure("installation_target");
  // Strictly newer: an equal version is also refused as a downgrade.
  if (!(release > version(recordedVersion(tree.get())))) throw Failure("downgrade");
  if (receiptThere(tree.get())) throw Failure("store_managed");
}

}  // namespace zyl::updates
