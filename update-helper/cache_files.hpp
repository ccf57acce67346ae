#pragma once
// The helper's small cache files: read whole with a bound, replaced whole
// through a temporary name.
#include <filesystem>
#include <string>
#include <string_view>

#include "update-helper/release.hpp"

namespace zyl::updates {

// The file's bytes, read in 4096-byte blocks without following a link;
// "cache_read" when it cannot be opened or read, "metadata_size" once more
// than 16384 bytes came.
std::string read(const std::filesystem::path& path);

// Writes <path>.tmp (mode 0600, not through a link) and renames it over the
// path, so a reader sees the old or the new content. "cache_write" when the
// temporary file cannot be written; the rename's own error passes through.
void write(const std::filesystem::path& path, std::string_view text);

// release(read(path)) for the run settings' platform and architecture.
Release metadata(const std::filesystem::path& path);

}  // namespace zyl::updates
