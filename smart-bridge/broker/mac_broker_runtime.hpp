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
  mutable std::mutex mutex_;
  Route route_;
  platform::Json offer_;
  platform::Json identity_;
  platform::Json binding_offer_;
  std::deque<Event> events_;
};

}  // namespace zyl::internet::pilot
