#pragma once
// What the administrator's run reads of the user's cache, copied once into
// a folder of root's: after the copy nothing the user changes is seen.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/unique_fd.hpp"

namespace zyl::updates {

class RootCopies {
 public:
  // A fresh folder made by mkdtemp below /var/tmp (root's, 0700), named
  // zyl-update-<pid>-XXXXXX; "cache_write" when it cannot be made.
  RootCopies();
  // Removes the folder with everything in it; never fails.
  ~RootCopies();
  RootCopies(const RootCopies&) = delete;
  RootCopies& operator=(const RootCopies&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Removes the folders of runs that are gone: root's folders of that name
  // below /var/tmp that no living run holds locked (each run holds its own
  // with flock); anything else there is left alone, and links are never
  // followed.
  static void recoverLeftovers();

  // Copies `name` of the folder `from` (opened without following a link
  // and without blocking, so a pipe in its place never stalls the run):
  // `unusable` when it cannot be opened or read or is not a regular file,
  // `tooLarge` when it holds more than `limit` bytes.
  void take(int from, const std::string& name, std::uint64_t limit, const char* unusable, const char* tooLarge);

 private:
  std::filesystem::path path_;
  platform::UniqueFd folder_;
};

}  // namespace zyl::updates
