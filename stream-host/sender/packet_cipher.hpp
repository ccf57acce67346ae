#pragma once
// The sealer and opener of one sealed-datagram channel on the host: its own
// send sequence (the first datagram carries 1) and its own replay window,
// under a session key it shares with the session's other channels.
//
// Owns one reusable AES-128-GCM context; sealing and opening into a caller's
// buffer allocate nothing once the buffer has grown. Has no lock: its owner
// serializes every call.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stream-core/security/media_seal_core.hpp"
#include "stream-core/security/replay_window.hpp"

namespace zyl::host {

class ZYLPacketCipher {
 public:
  // Throws ZYLProtocolError::authenticationFailed unless the key has exactly
  // 16 bytes and the channel is 1 to 4.
  ZYLPacketCipher(std::span<const std::uint8_t> key, std::uint8_t channel);

  // Seals the next datagram of this channel. Throws
  // ZYLProtocolError::authenticationFailed when the plaintext is longer than
  // 65,535 bytes or the sequence is exhausted; the datagram is then dropped.
  std::vector<std::uint8_t> seal(std::span<const std::uint8_t> plaintext);
  // The same into `sealed`, resized to plaintext + 32 bytes and reused across calls.
  void seal(std::span<const std::uint8_t> plaintext, std::vector<std::uint8_t>& sealed);

  // The plaintext of an authentic, new datagram for this channel, or nothing
  // when it is malformed, for another channel, replayed, too old or not
  // authentic. A refused datagram changes no state. Never throws.
  std::optional<std::vector<std::uint8_t>> open(std::span<const std::uint8_t> datagram) noexcept;
  // The same into `plaintext` (resized; emptied when refused). Returns whether it opened.
  bool open(std::span<const std::uint8_t> datagram, std::vector<std::uint8_t>& plaintext) noexcept;

  std::uint8_t channel() const { return channel_; }
  // The sequence of the last sealed datagram, 0 before the first.
  std::uint64_t sendSequence() const { return sendSequence_; }
  // The highest sequence opened so far, 0 before the first.
  std::uint64_t highestReceived() const { return window_.highest(); }

 private:
  friend struct PacketCipherTestAccess;

  core::MediaSealCore core_;
  std::uint8_t channel_;
  std::uint64_t sendSequence_ = 0;
  core::ZYLReplayWindow window_;
};

}  // namespace zyl::host
