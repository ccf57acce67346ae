#pragma once
// What a package's archives hold, read as dpkg-deb streams them, and the
// application tree unpacked from it. Run only on a package whose own
// signature has been checked: the checks here hold its members to the
// listing the build signed inside it.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "update-helper/bundle_listing.hpp"

namespace zyl::updates {

struct PackageTree {
  Listing listing;             // the tree's signed listing, as the package holds it
  std::uint64_t bytes = 0;     // of every file below the prefix, the listing and signatures included
  std::size_t entries = 0;     // below the prefix
};

// Reads the data archive once without writing anything: every member is a
// folder on the way to the package prefix (root's, 0755), the prefix
// itself, or an entry below it that its listing names with the same type,
// mode, size and link target, owned by root (the listing and the two
// signatures: root's 0644 files of bounded size); each listed entry comes
// once. "package_identity" for a member outside the prefix, "signature"
// for one the listing does not hold as it is (or no listing),
// "package_mount" when the archive cannot be read.
PackageTree inspectPackage(const std::filesystem::path& package);

// Unpacks the tree below the prefix into the empty folder `destination`,
// holding every member to `tree` again and writing no more than each
// listed size: created by this process (so owned by its user), folders
// 0755 and files in their listed modes whatever the archive says, links as
// listed. `noSpace` when the folder's file system has less room than the
// tree needs; with `durable` every file and folder is synced to disk.
// Failures as inspectPackage; the caller removes what was written.
void extractTree(const std::filesystem::path& package, const PackageTree& tree, int destination,
                 const char* noSpace, bool durable);

// The control archive is what the build writes: nothing but the control
// file, whose fields are Package "zyl-stream", Version `version`,
// Architecture "amd64" and only Maintainer, Installed-Size, Depends,
// Recommends, Section, Priority and Description beside them (no
// maintainer script, trigger, Replaces, Conflicts, Provides, Breaks,
// Pre-Depends or Essential). "signature" otherwise, "package_mount" when
// it cannot be read.
void checkControl(const std::filesystem::path& package, std::string_view version);

}  // namespace zyl::updates
