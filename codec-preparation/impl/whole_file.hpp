#pragma once
// Whole-file reads and replacements for the codec inventory's files, each
// opened from its private folder's descriptor (platform/private_folder.hpp).
#include <cstdint>
#include <optional>
#include <string>

namespace zyl::codec::impl {

// The bytes of the file `name` in `folder`; none on any error, for what is
// no regular file of this user's, or when it holds more than `limit`.
std::optional<std::string> readFile(int folder, const std::string& name, std::uintmax_t limit);

// Replaces the file `name` in `folder` with `bytes` (mode 0600) through a
// temporary file renamed over it, so that readers see the old or the new
// content, never a part. Throws std::system_error; the temporary file is
// gone then.
void writeAtomically(int folder, const std::string& name, const std::string& bytes);

}  // namespace zyl::codec::impl
