#pragma once
// The local trust record: what one device keeps of a peer it trusts on the
// local network, checked member by member and written back in its sixteen
// member JSON form. A plain value; pure functions; any thread.
#include <cstdint>
#include <string>

#include "platform/json.hpp"

namespace zyl::local {

struct Record {
  std::string id;        // the peer's device id
  std::string key;       // the peer's fingerprint, 64 hex
  std::string name;
  std::string address;   // may be empty
  std::string platform;
  std::string peerRole;  // "host" or "player"
  std::string localRole; // the other of the two
  std::string pairId;    // 32 hex
  std::string revision;  // 32 hex
  std::uint8_t inputDevices = 0;  // a subset of availableInputs
  bool autoJoin = false;
  bool revoked = false;
  std::string remoteRevision;  // empty or 32 hex
  std::uint8_t availableInputs = 0;
  std::string epoch;

  // zyl::desktop::Error: "invalid_request" (key set, a text member),
  // "invalid_input_devices" (a mask object), "invalid_trust_record"
  // (version, booleans, inputs beyond the available ones, hex and roles).
  static Record parse(const platform::Json& value);
  // "version" 3 and the fifteen fields, masks as input device objects.
  platform::Json json() const;
};

}  // namespace zyl::local
