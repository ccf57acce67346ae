#pragma once
// The path under which the loader opens a verified descriptor. The loader
// matches a path's text against the names (and earlier aliases) of objects
// already loaded before it looks at the file, and a descriptor number is
// reused once closed, so "/proc/self/fd/N" may still name another library.
// When an object answers to the name and is not the verified file, the
// descriptor is duplicated onto another number until one is free.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::smart::impl {

class DescriptorPath {
 public:
  // Empty path() when no usable name was found.
  explicit DescriptorPath(const platform::UniqueFd& verified);
  const std::string& path() const { return path_; }

 private:
  std::vector<platform::UniqueFd> duplicates_;
  std::string path_;
};

}  // namespace zyl::smart::impl
