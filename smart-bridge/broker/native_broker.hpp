#pragma once
// The broker of one device account: it turns the account's internet access
// requests into attempts and reports what happens to them.
//
// One worker thread per broker runs every poll of the account's snapshot
// (at most once a second), every queued task (at most 8 waiting, one per
// pass) and, after each pass, the collection of ended attempts; it wakes at
// least every 50 ms. Other threads only queue tasks, look attempts up and
// drain events; every public method may be called from any thread. Lock
// order is the broker's lock, then an attempt's; no lock of the broker is
// held while a backend call runs, and the attempts never call back.
//
// Destroying the broker withdraws its observation interest, stops the
// worker (a running task sees the stop at its next backend call), closes
// the remaining attempts with "LOCAL_CANCELLED" and tells the account that
// no attempt is active. Destroyed from any other thread it joins the
// worker; destroyed on the worker itself (a task dropping the last
// reference) it leaves the worker to finish on its own.
//
// Defined for MacBrokerRuntime and Client only (see MacBroker).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/account/account_client.hpp"
#include "smart-bridge/broker/mac_broker_runtime.hpp"
#include "smart-bridge/records/device.hpp"
#include "smart-bridge/records/stream_intent.hpp"

namespace zyl::internet::pilot {

class BrokerCore;

template <typename Runtime, typename AccountClient>
class NativeBroker {
 public:
  // One entry of the broker's event list: the attempt it concerns, the
  // event object and the attempt's peer (empty when there is none).
  struct Event {
    std::shared_ptr<Runtime> attempt;
    platform::Json event;
    Device peer;
  };
  // Work for the worker, given its stop token.
  using Task = std::function<void(std::stop_token)>;
  // Handed the backend's grant reply by a commit that got one.
  using GrantObserver = std::function<void(const platform::Json&)>;

  static constexpr std::size_t kTaskLimit = 8;
  static constexpr std::size_t kAttemptLimit = 8;

  // Starts the worker and registers the broker's observation interest with
  // `client`. Only the codec bits 0x10A of `options` are kept.
  NativeBroker(std::shared_ptr<AccountClient> client, Role role, typename Runtime::Options options,
               bool host_initiated_requests);
  ~NativeBroker();
  NativeBroker(const NativeBroker&) = delete;
  NativeBroker& operator=(const NativeBroker&) = delete;

  // "/v1/access-requests/" + id + "/" + action; Error(false) unless the id is
  // a lower-case UUID.
  static std::string path(std::string_view access_request_id, std::string_view action);

  // Queues a task and wakes the worker; Error(false), nothing queued, when
  // kTaskLimit wait already.
  void enqueue(Task task);
  // The registered attempt of an access request, or null.
  std::shared_ptr<Runtime> find(const std::string& access_request_id) const;
  // Whether the backend accepted this device's internet capabilities.
  bool supported() const;

  // Creates and registers the attempt of one access request with `peer`,
  // from the backend's "signaling-token" grant, and queues its "started"
  // event. The request must expire more than 2 s and at most 122 s from now;
  // the grant is asked for with a deadline 2 s before that expiry, must be
  // in phase "setup" for `transport_engine` and, when given, carry the
  // sign-in mode and (with a non-zero generation) the pairing asked for.
  // Error(false) for any miss and for a ninth attempt. The host's poll calls
  // it on the worker; a player's connect task does too.
  std::shared_ptr<Runtime> start(const Snapshot& snapshot, const Device& peer, const std::string& request_id,
                                 const std::string& expires_at, std::stop_token stop,
                                 const std::string& transport_engine, platform::Nanoseconds since,
                                 const std::string& pairing_id, std::int32_t generation,
                                 std::optional<bool> windows_sign_in);

  // The access tasks. Each is queued with enqueue(), so each fails at once
  // with Error(false), nothing queued, when the queue is full; otherwise it
  // returns before its task has run, and the task never raises.

  // The player's access to the paired host `peer`: reads the pairing, makes
  // the access request and starts its attempt. `scope_mask` is 0 or 4;
  // `expected_pair` is null or {"id", "generation"} of the pairing to use.
  // The future holds the attempt, or the failure: std::invalid_argument
  // "INTERNET_TRANSPORT_INVALID" for another engine, Error code
  // "INTERNET_TRANSPORT_UNSUPPORTED" when the codecs or the peer's engines
  // leave none, else the backend's or the empty-code error. An access
  // request made before the failure is ended first. A broker torn down
  // before the task ran leaves std::future_error.
  std::future<std::shared_ptr<Runtime>> connect(Device peer, std::uint16_t scope_mask, std::string transport_engine,
                                                std::optional<StreamIntent> intent, platform::Json expected_pair);
  // The host grants the live, ready `attempt` with `binding` and activates
  // it with the backend's answer. Any failure closes the attempt with
  // "NATIVE_COMMIT_FAILED" and ends its access request.
  void commit(std::shared_ptr<Runtime> attempt, platform::Json binding, GrantObserver observer = {});
  // Closes `attempt` with "LOCAL_CANCELLED" here and now, then queues the end
  // of its access request. A null attempt does nothing.
  void end(const std::shared_ptr<Runtime>& attempt);
  // The host refuses `attempt`: "HOST_DECLINED" once the backend denied it,
  // "BACKEND_UNAVAILABLE" when it did not. Nothing for a player, a null or
  // an established attempt.
  void decline(const std::shared_ptr<Runtime>& attempt);
  // The host asks the backend whether the pairing behind `attempt` still
  // holds; the answer is the broker event {"event": "pair_checked",
  // "request_id": request_id, "allowed"} with no peer.
  void check_pair(std::shared_ptr<Runtime> attempt, std::string request_id);
  // Ends an access request at the backend within 8 s; never fails.
  void end_remote(const std::string& access_request_id, std::stop_token stop);

  // Every broker event, oldest first, then each attempt's pending events in
  // ascending access request id; all the queues are left empty. At most 256
  // broker events wait: past that the oldest that is not "closed" goes.
  std::vector<Event> events();
  // Closes every attempt with "LOCAL_CANCELLED".
  void close_all();
  // Closes with "AUTH_CHANGED" the attempts of the pairing `pairing`
  // ({"id", "target_id", "generation"}) whose route holds an older
  // generation. Never fails: a malformed record ends the walk.
  void policy_updated(const platform::Json& pairing);

 private:
  std::shared_ptr<BrokerCore> core_;
  std::jthread worker_;
};

using MacBroker = NativeBroker<MacBrokerRuntime, Client>;

}  // namespace zyl::internet::pilot
