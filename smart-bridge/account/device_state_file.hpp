#pragma once
// The internet device state file of one account: a compact JSON object of
// exactly "device_id", "fingerprint", "host_enabled", "native_id" and
// "role", private to this user (file 0600 in a folder 0700). Any thread;
// callers serialise access to one path.
#include <filesystem>

#include "platform/json.hpp"
#include "smart-bridge/records/account_records.hpp"

namespace zyl::internet {

// Its folder is a private folder of this user's (platform/private_folder.hpp),
// the file opened from it without following a link.
//
// Null when nothing is at the path (a dangling link counts as nothing).
// Throws when the file cannot be judged, is a link, is larger than 8,192
// bytes, is not owned by this user alone, or is not a state of `role`, or
// when its folder is not this user's alone.
platform::Json load_device_state(const std::filesystem::path& path, Role role);

// Replaces the file through a temporary one beside it: created anew, mode
// 0600, flushed to disk, then renamed; the folder is made, or closed to
// others, 0700. A link at the name, or a folder on the way another user
// could have placed, is an authentication error, a failed write a plain
// failure, and other folder failures the file system's own error.
void write_device_state(const std::filesystem::path& path, const platform::Json& state);

}  // namespace zyl::internet
