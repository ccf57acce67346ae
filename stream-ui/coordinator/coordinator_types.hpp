#pragma once
// Records the coordinator's later operations work with. Pairing, touch and
// the controller runtime give them their members; until then they only let
// the coordinator declare its fields and operations.
#include <string>

namespace zyl::ui {

// A device that pairing can reach, chosen from the last scan.
struct ZYLPairingTarget {
  std::string id;
};

// A pairing waiting for the user (its code, or the local approval).
struct ZYLPendingPairing {
  std::string id;
};

// Where the pointer is in trackpad mode.
struct ZYLTrackpadPointer {};

// The local game controllers and their session with the host.
class ZYLGameControllerRuntime;

}  // namespace zyl::ui
