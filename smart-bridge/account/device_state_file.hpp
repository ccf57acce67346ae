#pragma once
// The internet device state file of one account: a compact JSON object of
// exactly "device_id", "fingerprint", "host_enabled", "native_id" and
// "role", private to this user (file 0600 in a folder 0700). Any thread;
// callers serialise access to one path.
#include <filesystem>

#include "platform/json.hpp"
#include "smart-bridge/records/account_records.hpp"

namespace zyl::internet {

// Null when nothing is at the path (a dangling link counts as nothing).
// Throws when the file cannot be judged, is a link, is larger than 8,192
// bytes, is not owned by this user alone, or is not a state of `role`.
platform::Json load_device_state(const std::filesystem::path& path, Role role);

// Replaces the file through "<path>.tmp": created without following a link,
// mode 0600, flushed to disk, then renamed; the folder is made 0700. A link
// at either name is an authentication error, a failed write a plain failure,
// and folder or rename failures the file system's own error.
void write_device_state(const std::filesystem::path& path, const platform::Json& state);

}  // namespace zyl::internet
