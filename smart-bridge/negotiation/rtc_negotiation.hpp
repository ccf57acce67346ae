#pragma once
// The local WebRTC negotiation of one attempt: a reliable, bounded mailbox
// that carries offers, answers, candidates and the binding between a host and
// a player over their native control connection. Local events are pushed and
// numbered; every frame repeats the events the peer has not acknowledged and
// acknowledges what arrived; received events are checked, de-duplicated and
// taken out in order.
//
// The player originates: it sends request() frames and passes each answer to
// accept(). The host passes each request frame, with the fingerprint of the
// connection's peer, to exchange() and returns the frame that builds.
//
// Any thread. The permission callback and every check of a frame or event run
// before the one mutex is taken, so a slow callback never holds up close() or
// pending(), and a callback may call back into the negotiation. A refused
// call changes nothing.
//
// Refusals are std::invalid_argument carrying one upper-case code:
//   "LOCAL_RTC_PERMISSION" the permission callback said no;
//   "LOCAL_RTC_ENDED"      closed, or past the deadline before established();
//   "LOCAL_RTC_SEQUENCE"   sequence exhausted, acknowledgement out of range,
//                          a gap or a bad number among the messages;
//   "LOCAL_RTC_LIMIT"      more than 256 queued events or 1 MiB of them, a
//                          frame of too many messages, a 129th candidate;
//   "LOCAL_RTC_ROLE", "LOCAL_RTC_PEER", "LOCAL_RTC_BINDING",
//   "LOCAL_RTC_EVENT", "LOCAL_RTC_SDP", "LOCAL_RTC_CANDIDATE",
//   "LOCAL_RTC_EPOCH" and the "RTC_*" codes of the checks they build on.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/negotiation/negotiation_events.hpp"

namespace zyl::desktop {

class RtcNegotiation {
 public:
  // Asks the application whether the attempt may still act.
  using Permission = std::function<bool()>;

  // `configuration` must pass webrtc::local_config and name "role" "host" or
  // "player"; `deadline`, on platform::monotonicNow()'s clock, must lie ahead
  // by at most 120 s; `permission` must be set. Else "LOCAL_RTC_ATTEMPT" (a
  // missing "role" is the JSON library's error, a refused configuration
  // local_config's code).
  RtcNegotiation(platform::Json configuration, platform::Nanoseconds deadline, Permission permission);

  RtcNegotiation(const RtcNegotiation&) = delete;
  RtcNegotiation& operator=(const RtcNegotiation&) = delete;

  // The request frame: {"version": 1, "acknowledged", "messages" (the first
  // 128 unacknowledged events), "attempt_id", "native_session_id",
  // "native_authorization_generation", "source_generation"}.
  platform::Json request();
  // True while local events wait for the peer's acknowledgement.
  bool pending() const;
  // Queues one local event.
  void push(const platform::Json& event);
  // The player's handling of the host's answer frame {"version",
  // "attempt_id", "acknowledged", "messages"}.
  void accept(const platform::Json& frame);
  // Applies a request frame from the peer authenticated as `peerKey` and
  // answers {"version": 1, "attempt_id", "acknowledged", "messages"} with
  // every local event still unacknowledged.
  platform::Json exchange(std::string_view peerKey, const platform::Json& frame);
  // The oldest received event, or JSON null when none waits.
  platform::Json take();
  // The negotiation succeeded: the deadline no longer ends it.
  void established();
  // Ends the negotiation and drops both queues. Never refused.
  void close();

 private:
  struct Event {
    std::uint64_t sequence = 0;
    platform::Json event;
    std::uint64_t size = 0;
  };

  void authorize() const;
  // Under the lock.
  void current() const;
  platform::Json outboundMessages(std::size_t limit) const;

  const platform::Json config_;
  const platform::Nanoseconds deadline_;
  const Permission permission_;
  bool host_ = false;

  mutable std::mutex lock_;
  bool closed_ = false;
  bool established_ = false;
  std::uint64_t lastSent_ = 0;
  std::uint64_t received_ = 0;
  std::uint64_t peerAcknowledged_ = 0;
  std::uint64_t pendingBytes_ = 0;
  CandidateCounter outboundCandidates_;
  CandidateCounter inboundCandidates_;
  std::deque<Event> inbound_;
  std::deque<Event> outbound_;
};

}  // namespace zyl::desktop
