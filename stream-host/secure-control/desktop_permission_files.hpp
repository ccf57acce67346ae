#pragma once
// Owner-only files in one private folder that the application shares with
// its engine worker: the local trust store's files and the desktop
// authorization leases live side by side there.
//
// The folder must be a real directory (not a link) owned by the effective
// user with no group or other permission bits; every file must be a regular
// file with the same owner and no group or other bits, and holds at most
// kFileLimit bytes. Nothing is ever repaired or re-permissioned: a folder or
// file that breaks these rules fails every operation until someone fixes it.
//
// Stateless; every operation opens and closes its own descriptors, so any
// thread of either process may call them at once. Failures are
// smart::DesktopWire::Failure::invalid() ("invalid_request"), except where
// said otherwise.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::host::DesktopPermissionFiles {

inline constexpr std::size_t kFileLimit = 16'384;

// Creates `folder` and any missing parents with mode 0700 (a creation error
// is thrown as std::filesystem::filesystem_error), then checks it with lstat.
void prepare(const std::filesystem::path& folder);

// The whole content of folder/name, or nothing when there is no such file.
// Prepares the folder first. A link, another owner, group or other bits, a
// file over kFileLimit or a short read is invalid. An empty file is "".
std::optional<std::string> read(std::string_view name, const std::filesystem::path& folder);

// Replaces folder/name atomically: the bytes go to name + ".pending-" + a
// fresh nonce, created exclusively with mode 0600, are synced and renamed
// into place. On failure the temporary file is removed and the previous
// content stays. The folder entry itself is not synced.
void write(std::string_view bytes, std::string_view name, const std::filesystem::path& folder);

// Unlinks folder/name; a missing file is fine.
void remove(std::string_view name, const std::filesystem::path& folder);

// Exactly 64 characters '0'-'9' or 'a'-'f'.
bool validFingerprint(std::string_view text);

}  // namespace zyl::host::DesktopPermissionFiles
