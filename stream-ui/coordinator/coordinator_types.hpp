#pragma once
// Records the coordinator's later operations work with. Pairing, touch and
// the controller runtime give them their members; until then they only let
// the coordinator declare its fields and operations.
#include <cstdint>
#include <string>

namespace zyl::ui {

// A device that pairing can reach, chosen from the last scan.
struct ZYLPairingTarget {
  std::string id;
  std::string name;
  std::string address;
  std::uint16_t pairingPort = 0;  // where the pairing dialogue is opened
  std::string platform;           // a host's system word; "unknown" for a receiver
  bool local = false;             // paired by local approval rather than by code

  friend bool operator==(const ZYLPairingTarget&, const ZYLPairingTarget&) = default;
};

// The pairing in progress. Every asynchronous result compares its own
// record with the coordinator's, member by member, before it acts.
struct ZYLPendingPairing {
  std::string id;  // a lower-case UUID, fresh for every attempt the user starts
  ZYLPairingTarget target;
  std::string code;  // as typed; may be empty

  friend bool operator==(const ZYLPendingPairing&, const ZYLPendingPairing&) = default;
};

// Where the pointer is in trackpad mode.
struct ZYLTrackpadPointer {
  // The finger's last position in the video, 0 to 1 from the left and top.
  double x = 0;
  double y = 0;
  // This finger has moved the host's pointer, so lifting it is no tap.
  bool moved = false;
};

// The local game controllers and their session with the host.
class ZYLGameControllerRuntime;

}  // namespace zyl::ui
