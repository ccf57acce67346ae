#pragma once
// One device of the account as the backend lists it in the observe reply,
// and the reader of that listing. Plain value; pure functions; any thread.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace zyl::internet {

struct Device {
  std::string id;  // lower-case UUID
  std::string label;
  std::string platform;
  std::string kind;  // "host", "player" or "both"
  std::string fingerprint;
  bool online = false;
  bool internet_enabled = false;
  bool internet_allowed = false;
  // 12 when native capabilities were accepted; then the four below are set.
  std::int32_t transport_version = 0;
  std::string native_role;  // "host" or "player"
  std::string native_id;
  std::vector<std::string> transport_engines;  // exactly {"libwebrtc"}
  bool host_initiated_requests = false;
};

// One member of an observe reply's "devices". `seen_ids` holds the ids of the
// reply's devices read so far; a repeated id is refused, and an accepted
// device adds its own. "native_capabilities" count only with
// "transport_version" the integer 12 (any other value: the device is kept
// without them); then they must name one role matching "kind" and exactly
// the engine "libwebrtc". Refusals are internet::Error(false); a missing
// member or one of the wrong JSON type is the JSON library's error.
Device parse_device_record(const platform::Json& json, std::set<std::string>& seen_ids);

// The device as the engine hands it out: every field, the five native
// capabilities under "native_capabilities".
platform::Json device_json(const Device& device);

}  // namespace zyl::internet
