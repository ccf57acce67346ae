#pragma once
// The trust record one side of a local pair keeps about the other (the host
// about a player, a player about a host), and the input-device masks it
// carries. Plain values; pure functions; any thread.
//
// Every record read from a file, received from a peer or built from a
// dictionary goes through the smart engine's record check, so the field
// rules live there, not here. Check failures are smart::ZYLSmartError with
// the check's word: "invalid_request" (key set, text bounds),
// "invalid_input_devices" (a flag object), "invalid_trust_record" (version,
// booleans, hex fields, roles, granted inputs beyond the available ones),
// "contract_limit" (over 2 MiB).
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::host {

// Input masks: mouse 1, keyboard 2, gamepad 4, touch screen 8. On the wire a
// mask is a flag object of exactly these four boolean keys.
namespace ZYLLocalInputFlags {

// The flag keys, bit 0 first.
inline constexpr std::array<std::string_view, 4> fields{"mouse", "keyboard", "gamepad", "touchScreen"};

class ValidationError : public std::exception {
 public:
  enum class Case { invalid };
  static ValidationError invalid() { return ValidationError(); }
  Case kind() const { return Case::invalid; }
  // Reported to peers as a malformed input-device object.
  const char* what() const noexcept override { return "invalid_input_devices"; }
};

// The flag object of a mask; a mask outside 0..15 is invalid.
platform::Json json(int mask);
// The mask of a flag object. Absent (null), not an object, another key set,
// or a value that is not a JSON boolean (1 is not true) is invalid.
int mask(const platform::Json& value);

}  // namespace ZYLLocalInputFlags

struct ZYLLocalRecord {
  static constexpr std::int64_t kVersion = 3;

  std::int64_t version = kVersion;
  std::string id;        // the peer device's identifier
  std::string key;       // the peer's key fingerprint, which TLS connections pin
  std::string name;      // the peer's display name
  std::string address;   // the peer's last known address; may be empty
  std::string platform;  // the peer's platform word
  std::string peerRole;  // "host" or "player"
  std::string localRole; // the holder's role, the other one
  std::string pairId;    // the pairing, the same on both sides
  std::string revision;  // the holder's revision of this record
  int inputDevices = 0;  // granted to the peer; within availableInputs
  bool autoJoin = false; // the holder's preference, not part of the pairing
  bool revoked = false;
  std::string remoteRevision;  // the peer's revision as last received, or empty
  int availableInputs = 0;     // the most the pairing may offer
  std::string epoch;           // the epoch of the store holding the record

  // The record from its external JSON object (sixteen keys, masks as flag
  // objects), after the engine's full check.
  static ZYLLocalRecord parse(const platform::Json& object);

  // The external JSON object. A mask outside 0..15 throws
  // ZYLLocalInputFlags::ValidationError; over 2 MiB is "invalid_contract".
  platform::Json json() const;

  // The plain keyed form: the sixteen field names, masks as integers. This
  // is how a record is embedded in other documents (the desktop
  // authorization leases). fromKeyed needs every key with its JSON type and
  // checks nothing else; anything missing or mistyped is
  // smart::DesktopWire::Failure::invalid().
  platform::Json keyed() const;
  static ZYLLocalRecord fromKeyed(const platform::Json& object);

  friend bool operator==(const ZYLLocalRecord&, const ZYLLocalRecord&) = default;
};

}  // namespace zyl::host
