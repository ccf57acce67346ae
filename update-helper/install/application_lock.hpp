#pragma once
// The application's own single-instance lock, held by the installation
// while it replaces the tree: an instance started meanwhile finds it taken
// and goes, instead of running on a tree deleted under it.
#include <cstddef>
#include <filesystem>

#include "platform/unique_fd.hpp"

namespace zyl::updates {

// frontend.lock in the application's private folder
// (<Application Support>/com.zyl.stream).
std::filesystem::path applicationLockFile();

class ApplicationLock {
 public:
  // Opens the file (read-write, created 0600 with its folder 0700 when
  // missing, never through a link) and takes its exclusive lock, trying
  // `probes` times 100 ms apart while a running instance holds it;
  // "application_running" when it stays held or cannot be opened.
  ApplicationLock(const std::filesystem::path& file, std::size_t probes);

 private:
  platform::UniqueFd fd_;
};

}  // namespace zyl::updates
