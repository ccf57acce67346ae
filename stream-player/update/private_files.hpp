#pragma once
// The small private files of the update client: read with a size bound
// and without following a link, written under a temporary name and
// renamed, in folders only their owner can enter. Blocking; any thread.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zyl::player {

struct SmallFile {
  enum class Outcome { read, missing, unreadable };
  Outcome outcome = Outcome::unreadable;
  std::string bytes;  // when read
};

// A regular file of at most `limit` bytes, owned by this user or the
// superuser. A link, a folder, a larger file or a read error is
// unreadable; only a name that does not exist (or lies under a file) is
// missing.
SmallFile readSmallFile(const std::filesystem::path& file, std::size_t limit);

// Writes all of `bytes` to `fd`, going on after interruptions; false on
// an error (errno tells which).
bool writeAll(int fd, std::string_view bytes);

// Opens `folder` as a private folder of this user's (every folder on the
// way checked, platform/private_folder.hpp), creating it and every missing
// folder above it with mode 0700; one that others could enter is closed to
// them. Throws std::system_error (platform::PrivateFolderError) when it is
// not this user's alone or cannot be made.
void createPrivateFolder(const std::filesystem::path& folder);

// Writes `bytes` to `file` + ".tmp" (created anew, not following a link),
// gives it `mode` and renames it onto `file`. Throws std::system_error;
// the temporary file does not outlive a failure.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode);

}  // namespace zyl::player
