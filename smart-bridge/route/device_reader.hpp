#pragma once
// The application's description of a device (the host a user selected, a
// paired host, an event's peer) read into a Device. Pure function; any
// thread.
#include "platform/json.hpp"
#include "smart-bridge/records/device.hpp"

namespace zyl::internet::pilot {

// Every member is required: "id", "label", "platform", "kind" (texts of at
// most 160 bytes), "fingerprint" (at most 64), "online", "internet_enabled",
// "internet_allowed" (booleans) and "native_capabilities" with
// "transport_version" (the integer 12), "native_role" (at most 160),
// "native_id" (at most 128), "host_initiated_requests" (boolean) and
// "transport_engines" (array of texts). A missing member or one of the wrong
// JSON type is the JSON library's error; an empty or too long text, or one
// holding CR, LF or NUL, and any other transport version are
// internet::Error(false).
Device device(const platform::Json& json);

}  // namespace zyl::internet::pilot
