/*
 * Unpacks the package's application tree below a private folder and clears that folder again when
 * the object goes. The constructor first clears what an earlier run left, then makes the prefix
 * folders and hands the innermost one to extractTree. The destructor and the constructor's failure
 * path share one cleanup that never throws and keeps the mount point itself.
 */
#include "update-helper/mounted.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "update-helper/failure.hpp"
#include "update-helper/package.hpp"
#include "update-helper/tree_at.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

[[noreturn]] void throwError(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Everything inside the folder removed, links never followed.
void empty(const std::filesystem::path& folder) noexcept {
  // Errors are swallowed because this runs in the destructor and while another exception is under
  // way; content may therefore remain afterwards.
  try {
    const auto fd = openFolderAt(AT_FDCWD, folder.native());
    if (!fd) return;
    walkTree(fd.get(), [&](int parent, const std::string& name, const std::string&, const struct stat&) {
      if (parent == fd.get()) removeTreeAt(parent, name);
      return false;
    });
  } catch (...) {
  }
}

platform::UniqueFd makeFolderAt(int parent, const std::string& name, const std::filesystem::path& path) {
  // An existing folder is accepted, and mkdirat's mode applies only to a new one, so the chmod
  // below is what settles 0700 for both.
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) throwError("cannot make the folder", path);
  auto folder = openFolderAt(parent, name);
  if (!folder || ::fchmod(folder.get(), 0700) != 0) throwError("cannot open the folder", path);
  return folder;
}

}  // namespace

Mounted::Mounted(std::filesystem::path mountPoint, const PackageTree& tree) : mountPoint_(std::move(mountPoint)) {
  if (mountPoint_.has_parent_path()) std::filesystem::create_directories(mountPoint_.parent_path());
  auto folder = makeFolderAt(AT_FDCWD, mountPoint_.native(), mountPoint_);
  empty(mountPoint_);
  try {
    auto path = mountPoint_;
    for (const auto& component : std::filesystem::path(packagePrefix())) {
      // Each level is made relative to the open descriptor of the one above; `path` only names it
      // in errors.
      path /= component;
      folder = makeFolderAt(folder.get(), component.native(), path);
    }
    extractTree(package(), tree, folder.get(), "cache_write", false);
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the partial tree is
    // cleared here.
    empty(mountPoint_);
    throw;
  }
}

Mounted::~Mounted() { empty(mountPoint_); }

std::filesystem::path Mounted::application() const { return mountPoint_ / packagePrefix(); }

}  // namespace zyl::updates
