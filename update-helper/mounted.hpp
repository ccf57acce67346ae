#pragma once
// The downloaded package opened for inspection: its files extracted into
// the mount point for as long as the object lives.
#include <filesystem>

namespace zyl::updates {

class Mounted {
 public:
  // Empties the mount point (made 0700, parents too when missing) and
  // extracts the package into it with dpkg-deb; "package_mount" when that
  // fails. The mount point is 0700 again afterwards. Errors of the file
  // system pass through.
  explicit Mounted(std::filesystem::path mountPoint);
  // Removes the extraction; never fails. The mount point stays, empty.
  ~Mounted();
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  // The application: the package prefix's folder, the only folder beside it
  // and a real directory; "package_identity" otherwise.
  std::filesystem::path application() const;

 private:
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
};

}  // namespace zyl::updates
