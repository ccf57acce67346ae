#pragma once
// The record each device keeps of a pair made on the local network, with its
// two companion types: the device's role in the pair and the four input-device
// flags a peer is granted. Plain values; every function is pure and may run on
// any thread. Parse failures throw ZYLControlError: a malformed member is
// invalidRequest, a structural mismatch (key set, contract number, roles,
// inputs outside the available set) is invalidResponse.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::core {

// This device's role in a local pair: "host" or "player".
class ZYLLocalRole {
 public:
  enum Value : std::uint8_t { host, player };

  constexpr ZYLLocalRole() = default;  // host
  constexpr ZYLLocalRole(Value value) : value_(value) {}  // NOLINT: implicit on purpose
  // Nothing for any text other than "host" and "player".
  static std::optional<ZYLLocalRole> fromWire(std::string_view text);

  constexpr Value value() const { return value_; }
  // The other role.
  constexpr ZYLLocalRole peer() const { return value_ == host ? player : host; }
  std::string_view wireText() const;

  friend constexpr bool operator==(ZYLLocalRole, ZYLLocalRole) = default;

 private:
  Value value_ = host;
};

// The input devices a peer may use (or could be granted).
struct ZYLLocalInputDevices {
  bool mouse = false;
  bool keyboard = false;
  bool gamepad = false;
  bool touchScreen = false;

  // An object of exactly the four boolean members; anything else (an absent
  // value reads as null) is invalidRequest.
  static ZYLLocalInputDevices fromJson(const platform::Json& value);
  platform::Json json() const;

  // Flag-wise AND.
  ZYLLocalInputDevices intersect(const ZYLLocalInputDevices& other) const;

  friend bool operator==(const ZYLLocalInputDevices&, const ZYLLocalInputDevices&) = default;
};

// The local trust record: stored by the trust store, sent in "accepted"
// replies, held by sessions as the authority for a local peer. `id`, `key`,
// `localRole`, `pairID` and `epoch` never change once a pair exists.
struct ZYLLocalTrustRecord {
  static constexpr std::int64_t kContractVersion = 3;

  std::string id;              // the peer device's id
  std::string key;             // the peer's key fingerprint (64 lower-case hex)
  std::string name;            // the peer's display name
  std::string address;         // last known address of the peer; may be empty
  std::string platform;        // the peer's platform word
  ZYLLocalRole localRole = ZYLLocalRole::host;  // this device's role in the pair
  std::string pairID;          // 32 lower-case hex
  std::string revision;        // 32 lower-case hex; redrawn when inputs change or on revocation
  std::string remoteRevision;  // the peer's revision of its own record; empty until received
  ZYLLocalInputDevices inputDevices;     // granted, a subset of availableInputs
  ZYLLocalInputDevices availableInputs;  // could be granted
  bool autoJoin = false;
  bool revoked = false;
  std::string epoch;           // the trust store epoch the pair was made under

  // The sixteen-member JSON form ("version" 3 and "peerRole" included).
  platform::Json json() const;
  // Checks every member in a fixed order; never repairs anything.
  static ZYLLocalTrustRecord parse(const platform::Json& object);

  // Neither record revoked, and the same id, key, local role, pair id,
  // revision, epoch and granted inputs. Symmetric.
  bool authorizesSamePair(const ZYLLocalTrustRecord& other) const;

  friend bool operator==(const ZYLLocalTrustRecord&, const ZYLLocalTrustRecord&) = default;
};

}  // namespace zyl::core
