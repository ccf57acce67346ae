#pragma once
// The media sender's decisions on one opened feedback datagram, without
// its socket or ciphers: header, session token and player checks, the
// dispatch by type, the pong, the input sequence and age checks and the
// player's clock offset. What the recovery gate must do is returned, not
// done, because the gate has its own lock.
//
// Owned by the sender and used under its video lock only.
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-host/sender/transport_feedback.hpp"

namespace zyl::host {

class ZYLFeedbackReader {
 public:
  static constexpr std::size_t kPingSize = 32;

  // Answer a ping with these bytes, sealed on channel 4, to its source.
  struct Pong {
    std::array<std::uint8_t, kPingSize> bytes{};
  };
  // A key-frame request or reference invalidation: ask the recovery gate.
  struct AdmitRecovery {};
  // The player finished a recovery: clear the gate, then deliver `feedback`.
  struct FinishRecovery {
    ZYLTransportFeedback feedback;
  };
  using Action = std::variant<std::monostate, Pong, AdmitRecovery, ZYLTransportFeedback, FinishRecovery>;

  explicit ZYLFeedbackReader(std::uint64_t sessionToken) : sessionToken_(sessionToken) {}

  // What to do with one opened datagram received at monotonic time
  // `nowNanoseconds`; std::monostate to ignore it.
  Action read(core::ByteView plaintext, std::uint64_t nowNanoseconds);

  // Host monotonic microseconds minus the player's clock, from the latest
  // ping that carried a time.
  std::optional<std::int64_t> clientClockOffsetMicros() const { return clientClockOffsetMicros_; }

 private:
  Action ping(core::ByteView plaintext, std::uint64_t nowMicros);
  Action input(const RemoteInputEvent& event, std::uint64_t nowMicros);
  static Action reportOrTiming(core::ByteView plaintext);

  std::uint64_t sessionToken_;
  std::uint32_t lastInputSequence_ = 0;
  bool hasInputSequence_ = false;
  std::optional<std::int64_t> clientClockOffsetMicros_;
};

}  // namespace zyl::host
