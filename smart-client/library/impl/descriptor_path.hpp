#pragma once
// The path under which the loader opens a verified descriptor. The loader
// matches a path's text against the names of objects already loaded before
// it looks at the file, and a descriptor number is reused once closed, so
// "/proc/self/fd/N" may already name another library: the descriptor is
// then duplicated onto a number no loaded object names.
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::smart::impl {

class DescriptorPath {
 public:
  // Empty path() when no free name was found.
  explicit DescriptorPath(const platform::UniqueFd& verified);
  const std::string& path() const { return path_; }

 private:
  std::vector<platform::UniqueFd> duplicates_;
  std::string path_;
};

}  // namespace zyl::smart::impl
