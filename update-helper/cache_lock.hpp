#pragma once
// The cache lock: helpers of one user working in one cache folder run one
// after the other.
#include <filesystem>

#include "platform/unique_fd.hpp"

namespace zyl::updates {

// Owns the open descriptor of process.lock with an exclusive flock on it;
// destruction closes it, which lets the next helper in.
class Lock {
 public:
  // Opens the file read-write (created 0600 when missing, never through a
  // link) and waits for the lock as long as another helper holds it;
  // "cache_lock" when the file cannot be opened, is not a regular file or
  // cannot be locked.
  explicit Lock(const std::filesystem::path& file);

 private:
  platform::UniqueFd fd_;
};

}  // namespace zyl::updates
