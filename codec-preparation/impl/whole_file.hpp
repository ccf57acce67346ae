#pragma once
// Whole-file reads and replacements for the codec inventory's files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zyl::codec::impl {

// The file's bytes; none on any error or when it holds more than `limit`.
std::optional<std::string> readFile(const std::filesystem::path& path, std::uintmax_t limit);

// Writes `bytes` to a temporary file beside `path` (mode 0600), syncs it and
// renames it over `path`, so that readers see the old or the new content,
// never a part. Throws std::system_error; the temporary file is gone then.
void writeAtomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zyl::codec::impl
