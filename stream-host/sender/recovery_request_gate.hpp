#pragma once
// The throttle between the player's key-frame requests and the encoder: at
// most one request waits, and while the encoder works on one, another is
// admitted only once that recovery is two seconds old. It cycles idle ->
// pending (admit or capture resumed) -> in flight (take) -> idle (the
// player reports the recovery done). A plain value; its owner serializes it
// (the sender's recovery lock).
#include <cstdint>
#include <optional>

namespace zyl::host {

struct ZYLRecoveryRequestGate {
  static constexpr std::uint64_t kRetryAfterNanoseconds = 2'000'000'000;

  bool pending = false;                        // a request waits for the encoder
  std::optional<std::uint64_t> inFlightSince;  // monotonic ns when the encoder took one

  // A request at `now`; true when admitted (it is then pending).
  bool admit(std::uint64_t now);
  // The encoder's question before each frame: true once per admitted request.
  bool take(std::uint64_t now);
  // Capture resumed after a stall: a key frame is due. True when nothing was
  // pending before, so the caller reports a new recovery.
  bool resume();
  // The player reported a finished recovery.
  void recovered();
};

}  // namespace zyl::host
