#pragma once
// Reading a small private file, such as the saved device state. Any thread.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace zyl::internet {

using Bytes = std::vector<std::uint8_t>;

// The largest file file_bytes() reads.
inline constexpr std::size_t kFileBytes = 8'192;

// The whole content of a regular file of at most kFileBytes bytes. The path
// is opened without following a symbolic link and the opened file itself is
// judged, so nothing can be swapped in between. Anything else (a link, a
// folder, a fifo, a larger file, a missing one, a read error) is the
// authentication error internet::Error(true).
Bytes file_bytes(const std::filesystem::path& path);

// The rest of an open file, read to its end: at most kFileBytes bytes, else
// (or on a read error) internet::Error(true).
Bytes bounded_bytes(int fd);

// The same for a file only this user may read: it must also be owned by the
// effective user and grant nothing to group or others.
Bytes private_file_bytes(const std::filesystem::path& path);

}  // namespace zyl::internet
