#pragma once
// Whether a device of the backend's listing can be the other side of a native
// internet session at all. Pure function; any thread.
#include "smart-bridge/records/account_records.hpp"
#include "smart-bridge/records/device.hpp"

namespace zyl::internet::pilot {

// True when `device` runs a desktop platform ("windows", "android", "macos",
// "linux"; "ios" only as the player of a host), takes the role opposite to
// `role`, speaks transport 12, has a valid native id and a 64-character
// lower-case hex fingerprint, and is allowed on the internet.
bool ready_native_peer(Role role, const Device& device);

}  // namespace zyl::internet::pilot
