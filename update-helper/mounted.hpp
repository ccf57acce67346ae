#pragma once
// The downloaded package opened for inspection: its application tree
// unpacked below the mount point for as long as the object lives.
#include <filesystem>

#include "update-helper/package_contents.hpp"

namespace zyl::updates {

class Mounted {
 public:
  // Empties the mount point (made 0700, parents too when missing) and
  // unpacks the package's tree (inspected as `tree`) into it at the package
  // prefix, as extractTree does: "cache_write" when the cache has no room
  // for it, the words of extractTree otherwise. Errors of the file system
  // pass through; what was unpacked is removed on every failure.
  Mounted(std::filesystem::path mountPoint, const PackageTree& tree);
  // Removes the extraction; never fails. The mount point stays, empty.
  ~Mounted();
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  // The application: the folder at the package prefix.
  std::filesystem::path application() const;

 private:
  std::filesystem::path mountPoint_;
};

}  // namespace zyl::updates
