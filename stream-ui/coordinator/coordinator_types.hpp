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
