#pragma once
// The state of one internet attempt: the route a broker granted for one
// access request, the grant document it came from, the session's RTC
// identity once the peer connection is ready, the backend's last binding
// offer, six state flags and the events waiting for the broker.
//
// Shared between the broker's worker, which creates, offers bindings to,
// drains and closes it, and the application's attempt handles, which steer
// it and ask permitted() from media paths. Every method may be called from
// any thread. The flags are atomics read without the lock, so live() and
// permitted() never wait on it (live() locks only to read the deadline of a
// route that is not continuous). The lock guards the route, the JSON values
// and the events; a broker takes its own lock first, and the runtime never
// calls back into a broker.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/broker/paired_access.hpp"
#include "smart-bridge/records/account_records.hpp"
#include "smart-bridge/route/route.hpp"

namespace zyl::internet::pilot {

// Why an attempt was closed.
namespace close_reason {
inline constexpr std::string_view local_cancelled = "LOCAL_CANCELLED";
inline constexpr std::string_view auth_changed = "AUTH_CHANGED";
inline constexpr std::string_view backend_unavailable = "BACKEND_UNAVAILABLE";
inline constexpr std::string_view host_declined = "HOST_DECLINED";
inline constexpr std::string_view access_ended = "ACCESS_ENDED";
inline constexpr std::string_view native_commit_failed = "NATIVE_COMMIT_FAILED";
}  // namespace close_reason

class MacBrokerRuntime : public std::enable_shared_from_this<MacBrokerRuntime> {
  struct Passkey {};

 public:
  // One JSON object: {"event": "binding_offer" | "active" | "closed", ...}.
  using Event = platform::Json;

  struct Options {
    std::uint16_t codec_mask = 0;  // the broker's video codec bits
  };

  // A drained broker holds no more than this many events of one attempt
  // (and at most one binding offer beside them).
  static constexpr std::size_t kPendingEventLimit = 256;

  // The transport engines this device can offer: "libwebrtc" when the codec
  // mask has a WebRTC codec bit (0x10A), else none. The role does not count.
  static std::vector<std::string> engines(Role role, const Options& options);

  // A runtime owning `route`, keeping a copy of the grant document `offer`.
  // internet::Error(false) unless the mask has a bit of 0x10A and the
  // route's engine is "libwebrtc".
  static std::shared_ptr<MacBrokerRuntime> create(Route route, const platform::Json& offer, const Options& options);

  MacBrokerRuntime(Passkey, Route route, platform::Json offer, std::uint16_t codec_mask);

  // A copy of the route, taken under the lock.
  Route snapshot() const;
  platform::Json offer() const;
  platform::Json identity() const;       // null until bound
  platform::Json binding_offer() const;  // null until the backend offers a binding

  // Not closed, and either continuous or before the route's deadline.
  bool live() const;
  // Not closed or fenced, approved and active, and either continuous or
  // before the deadline the route had at creation.
  bool permitted() const;

  // Appends an event unless kPendingEventLimit are waiting; then it is dropped.
  void publish(Event event);
  // Ends the attempt: the first call clears `active` and `approved` and
  // publishes {"event": "closed", "reason": reason}; later calls do nothing.
  // Whoever reads `closed` set finds the event already among the pending ones.
  void close(std::string_view reason);

  // Records the session's RTC identity once the peer connection is ready.
  // internet::Error(false), nothing changed, when a different one is bound.
  void bind_identity(const platform::Json& identity);

  // Takes the backend's binding descriptor: a copy of the route must
  // activate with it (system clock) and, once an identity is bound, its
  // "rtc" must be that identity; else the failure is thrown and nothing
  // changes. The descriptor becomes `binding_offer` and its event
  // {"event": "binding_offer", "descriptor"} is appended outside the event
  // limit, replacing the one still pending: the backend offers the same
  // binding on every poll, and only the latest matters.
  void offer_binding(const platform::Json& descriptor);

  // Moves every pending event out, oldest first.
  std::vector<Event> take_events();

  // Runs one command {"op": ...} of the application's attempt handle:
  // "fence", "close", "snapshot", "ready", "attest", "activate",
  // "established", "paired_verify" or "paired_claim". Each checks its
  // preconditions afresh, as the broker may close the attempt between two
  // commands. A refused precondition or check, and an unknown op, are
  // internet::Error(false) with every flag as it was. A command that is not
  // an object, lacks a member or has one of the wrong type is the JSON
  // library's error; identities and media their readers refuse, their
  // std::invalid_argument; the paired host check's texts, std::runtime_error.
  platform::Json call(const platform::Json& command);

  // Takes the binding descriptor {"phase": "active", "binding",
  // "binding_digest"} of the session: needs an attested, live, ready attempt;
  // the route activated with it (system clock) must bind the stored RTC
  // identity. Then it replaces the route, sets `active` and publishes
  // {"event": "active", "transcript": {"binding", "binding_digest"}}.
  // internet::Error(false) otherwise, with nothing changed.
  void activate(const platform::Json& descriptor);

  // {"live", "ready", "established", "active", "access_request_id",
  // "pairing_id", "pairing_generation", "requested_scopes", "input_devices",
  // "rtc", "response", "config"}. "response" and "config" carry the
  // signaling token and TURN credentials: never log them.
  platform::Json snapshot_json() const;

  // The configuration the WebRTC peer of this attempt is created with: role,
  // milliseconds left until the route's deadline (negative once past), the
  // route's identifiers, the grant's ICE servers (each "urls" an array), the
  // media ceiling and the RTP formats of the codec mask.
  platform::Json configuration() const;

  // The attempt's state. close() alone sets `closed`; the attempt's commands
  // set the others, and nothing is set again once closed or fenced.
  std::atomic<bool> closed{false};
  std::atomic<bool> fenced{false};          // media and input are fenced off for good
  std::atomic<bool> identity_bound{false};  // identity() is set
  std::atomic<bool> active{false};          // a binding has been activated
  std::atomic<bool> approved{false};        // the host's grant was attested
  std::atomic<bool> continuous{false};      // established: lasts as long as the host consents

  const std::uint16_t codec_mask;
  const platform::Nanoseconds permit_deadline;  // the route's deadline at creation

 private:
  // Commands whose names the application sends in "op".
  platform::Json ready(const platform::Json& command);
  platform::Json attest(const platform::Json& command);
  platform::Json paired_verify(const platform::Json& command);
  platform::Json paired_claim(const platform::Json& command);

  // live() for a caller that holds mutex_.
  bool live_locked() const;
  void publish_locked(Event event);

  mutable std::mutex mutex_;
  Route route_;
  platform::Json offer_;
  platform::Json identity_;
  platform::Json binding_offer_;
  std::deque<Event> events_;
  PairedAccess paired_;
};

}  // namespace zyl::internet::pilot
