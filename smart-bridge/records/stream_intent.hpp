#pragma once
// One stream intent of the backend: a host's offer to let a paired player
// stream a display, and its strict reader. Plain value; any thread.
#include <cstdint>
#include <string>

#include "platform/clock.hpp"
#include "platform/json.hpp"

namespace zyl::internet {

struct StreamIntent {
  platform::Json raw;  // the object as received
  std::string id;
  std::string pairing_id;
  std::string host_id;
  std::string player_id;
  std::string host_native_id;
  std::string player_native_id;
  std::string host_fingerprint;
  std::string player_fingerprint;
  // "pending", "accepted", "declined", "cancelled", "expired", "invalidated" or "consumed".
  std::string state;
  std::string access_id;  // lower-case UUID, empty for JSON null
  std::int32_t generation = 0;
  std::int32_t input_devices = 0;
  platform::Json source;  // a valid display source
  platform::WallTime expires_at{};

  // Exactly the 14 members "id", "pairing_id", "generation", "host_id",
  // "player_id", "host_native_id", "player_native_id", "host_fingerprint",
  // "player_fingerprint", "source", "input_devices", "state", "access_id",
  // "expires_at", each by its rule. A refusal is internet::Error(false); a
  // text member that is not a string is the JSON library's error.
  static StreamIntent parse(const platform::Json& json);

  // Still open to being realised: "pending" or "accepted", and expiring
  // after the system clock's now but less than 123 s ahead of it.
  bool pending() const;
  // Whether `other` binds the same stream: every identifier, generation,
  // source and input devices equal; state, access id and expiry aside.
  bool same_binding(const StreamIntent& other) const;
};

}  // namespace zyl::internet
