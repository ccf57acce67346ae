/*
 * Runs one account's internet attempts on a single worker thread and gives other threads a thin
 * front to it. NativeBroker forwards to a shared BrokerCore: connect(), commit(), end(), decline()
 * and check_pair() queue tasks that run() takes one at a time, while find(), events(), close_all()
 * and policy_updated() lock the core's mutex and answer on the calling thread. start() and
 * end_remote() also run directly on the caller. Queued tasks hold a bare core pointer, which stays
 * valid because the worker's own shared reference lasts as long as run() does.
 */
#include "smart-bridge/broker/native_broker.hpp"

#include <limits>
#include <utility>

#include "smart-bridge/broker/impl/broker_core.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::pilot {

using platform::Json;
using platform::Nanoseconds;
using namespace std::chrono_literals;

namespace {

// H.264, HEVC and AV1: the codecs a WebRTC session can carry.
constexpr std::uint16_t kWebRtcCodecs = 0x10A;
// Longest single sleep of the worker, so polls and collections come round even when nobody queues
// anything.
constexpr auto kWake = 50ms;
constexpr auto kPollPeriod = 1s;

}  // namespace

// Codec bits outside the mask are dropped without an error: 0x10B is kept as 0x10A, and 0x001
// leaves 0.
BrokerCore::BrokerCore(std::shared_ptr<Client> client, Role role, MacBrokerRuntime::Options options,
                       bool host_initiated_requests)
    : client(std::move(client)),
      role(role),
      options{static_cast<std::uint16_t>(options.codec_mask & kWebRtcCodecs)},
      host_initiated_requests(host_initiated_requests) {}

// Each pass takes at most one task, polls if due and then collects ended attempts, so a full queue
// cannot starve the other two. Exceptions from all three steps are caught here, since one that
// left the thread would terminate the process.
void BrokerCore::run(std::stop_token stop) {
  // Already due, so the first pass polls without waiting a full period.
  Nanoseconds next_poll = platform::monotonicNow();
  while (!stop.stop_requested()) {
    Task task;
    {
      std::unique_lock lock(mutex);
      // Returns on a task, a stop or the timeout. The result is ignored, which is why the queue is
      // tested again below.
      wake.wait_for(lock, stop, kWake, [this] { return !tasks_.empty(); });
      if (!tasks_.empty() && !stop.stop_requested()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
    }
    // Tasks still queued at a stop are never run; their captures are released along with the
    // queue.
    if (stop.stop_requested()) break;

    bool task_failed = false;
    // An empty task means that this pass found nothing queued. The mutex is free by now, so a task
    // may itself call enqueue() or find().
    if (task) {
      try {
        task(stop);
      } catch (...) {
        if (!stop.stop_requested()) fail(std::current_exception());
        // A failed task also puts off the poll: this pass skips it and the next one comes a full
        // period later, so a failing backend is not asked again at once.
        next_poll = platform::monotonicNow() + kPollPeriod;
        task_failed = true;
      }
      if (stop.stop_requested()) break;  // the task may have ended the broker
    }
    if (!task_failed && platform::monotonicNow() >= next_poll) {
      try {
        poll(stop);
      } catch (...) {
        if (!stop.stop_requested()) fail(std::current_exception());
      }
      // Counted from the end of the poll, whether it worked or threw. A poll that takes 3 s is
      // followed by another 1 s of quiet, not by polls that try to catch up.
      next_poll = platform::monotonicNow() + kPollPeriod;
    }
    try {
      collect_ended(stop);
    } catch (...) {
      // A failed collection is not reported through fail(); it only delays the next poll, and
      // collection itself is tried again on the next pass.
      next_poll = platform::monotonicNow() + kPollPeriod;
    }
  }
}

// Rethrows the stored exception to sort it by type. Only an Error that reports authentication()
// counts as a changed sign-in; other Errors and foreign exceptions count as an unavailable
// backend.
void BrokerCore::fail(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error& error) {
    if (error.authentication()) {
      setup_failure(close_reason::auth_changed, true);
      return;
    }
    setup_failure(close_reason::backend_unavailable, false);
  } catch (...) {
    setup_failure(close_reason::backend_unavailable, false);
  }
}

// Called from the destructor, where an escaping exception would terminate the process, hence the
// catch around each close.
void BrokerCore::close_remaining() {
  const std::lock_guard lock(mutex);
  for (auto& [id, attempt] : attempts_) {
    try {
      attempt.runtime->close(close_reason::local_cancelled);
    } catch (...) {
      // One attempt that cannot publish its close must not keep the others open.
    }
  }
}

void BrokerCore::enqueue(Task task) {
  {
    const std::lock_guard lock(mutex);
    // Counts waiting tasks only, as the running one has already been popped: with one running and
    // 8 waiting, the next call throws and its task is not queued.
    if (tasks_.size() >= MacBroker::kTaskLimit) throw Error(false);
    tasks_.push_back(std::move(task));
  }
  wake.notify_all();
}

// The pointer is copied under the lock, so the caller's attempt stays alive even if it is dropped
// from the map afterwards.
std::shared_ptr<MacBrokerRuntime> BrokerCore::find(const std::string& id) const {
  const std::lock_guard lock(mutex);
  const auto found = attempts_.find(id);
  return found == attempts_.end() ? nullptr : found->second.runtime;
}

std::vector<BrokerCore::Event> BrokerCore::events() {
  const std::lock_guard lock(mutex);
  std::vector<Event> drained = events_.take();
  // The broker's lock is held while each attempt is drained, so this must keep to the order broker
  // first, attempt second.
  for (auto& [id, attempt] : attempts_)
    for (Json& event : attempt.runtime->take_events())
      drained.push_back({attempt.runtime, std::move(event), attempt.peer});
  return drained;
}

// Closed attempts stay in the map, so events() can still deliver what they queued on closing.
void BrokerCore::close_all() {
  const std::lock_guard lock(mutex);
  for (auto& [id, attempt] : attempts_) attempt.runtime->close(close_reason::local_cancelled);
}

void BrokerCore::policy_updated(const Json& pairing) {
  const std::lock_guard lock(mutex);
  try {
    for (auto& [id, attempt] : attempts_) {
      const Route route = attempt.runtime->snapshot();
      if (pairing.at("id") != Json(route.pairing_id) || pairing.at("target_id") != Json(route.host.device_id))
        continue;
      // Read only once both ids match, so a bad generation in a record for another pairing ends
      // nothing. With a record at 4, a route at 3 is closed and a route at 4 is kept.
      const std::int32_t generation = integer(pairing, "generation", 1, std::numeric_limits<std::int32_t>::max());
      if (route.generation < generation) attempt.runtime->close(close_reason::auth_changed);
    }
  } catch (...) {
    // A record that cannot be read ends the walk: it names no newer generation.
  }
}

// The worker starts inside the initialiser list and uses the core at once, so core_ must stay
// declared before worker_.
template <typename Runtime, typename AccountClient>
NativeBroker<Runtime, AccountClient>::NativeBroker(std::shared_ptr<AccountClient> client, Role role,
                                                   typename Runtime::Options options, bool host_initiated_requests)
    : core_(std::make_shared<BrokerCore>(std::move(client), role, options, host_initiated_requests)),
      worker_([core = core_](std::stop_token stop) { core->run(stop); }) {
  core_->client->observing(ObservationOwner::broker, true);
}

template <typename Runtime, typename AccountClient>
NativeBroker<Runtime, AccountClient>::~NativeBroker() {
  core_->client->observing(ObservationOwner::broker, false);
  worker_.request_stop();
  { const std::lock_guard lock(core_->mutex); }
  core_->wake.notify_all();
  if (worker_.get_id() == std::this_thread::get_id())
    worker_.detach();  // the worker's own reference keeps the core until it has unwound
  else
    worker_.join();
  // Comes after the join, so no task can register another attempt behind this loop when the broker
  // is destroyed from another thread.
  core_->close_remaining();
  core_->client->activity(false);
}

template <typename Runtime, typename AccountClient>
std::string NativeBroker<Runtime, AccountClient>::path(std::string_view access_request_id, std::string_view action) {
  // Checked before the id is joined into the path, so it cannot bring in extra separators or
  // segments.
  if (!uuid(access_request_id)) throw Error(false);
  return "/v1/access-requests/" + std::string(access_request_id) + "/" + std::string(action);
}

template <typename Runtime, typename AccountClient>
void NativeBroker<Runtime, AccountClient>::enqueue(Task task) {
  core_->enqueue(std::move(task));
}

template <typename Runtime, typename AccountClient>
std::shared_ptr<Runtime> NativeBroker<Runtime, AccountClient>::find(const std::string& access_request_id) const {
  return core_->find(access_request_id);
}

template <typename Runtime, typename AccountClient>
bool NativeBroker<Runtime, AccountClient>::supported() const {
  return core_->published.load();
}

template <typename Runtime, typename AccountClient>
std::shared_ptr<Runtime> NativeBroker<Runtime, AccountClient>::start(
    const Snapshot& snapshot, const Device& peer, const std::string& request_id, const std::string& expires_at,
    std::stop_token stop, const std::string& transport_engine, Nanoseconds since, const std::string& pairing_id,
    std::int32_t generation, std::optional<bool> windows_sign_in) {
  return core_->start(snapshot, peer, request_id, expires_at, std::move(stop), transport_engine, since, pairing_id,
                      generation, windows_sign_in);
}

template <typename Runtime, typename AccountClient>
std::future<std::shared_ptr<Runtime>> NativeBroker<Runtime, AccountClient>::connect(Device peer,
                                                                                    std::uint16_t scope_mask,
                                                                                    std::string transport_engine,
                                                                                    std::optional<StreamIntent> intent,
                                                                                    Json expected_pair) {
  // std::function needs a copyable task; the promise is shared instead.
  auto made = std::make_shared<std::promise<std::shared_ptr<Runtime>>>();
  std::future<std::shared_ptr<Runtime>> attempt = made->get_future();
  // The queue lives in the core: a task holding the core would keep it alive for ever.
  core_->enqueue([core = core_.get(), made, peer = std::move(peer), scope_mask, engine = std::move(transport_engine),
                  intent = std::move(intent), expected = std::move(expected_pair)](std::stop_token stop) {
    // Lives outside the try block so that the handler can see an id that was filled in before the
    // connect failed.
    std::string request_id;
    try {
      made->set_value(core->connect(stop, peer, scope_mask, engine, intent, expected, request_id));
    } catch (...) {
      // No access request is left behind at the backend for a connect that failed.
      if (!request_id.empty()) core->end_remote(request_id, stop);
      // Set after the request has been ended, so a caller that sees the failure can retry without
      // meeting its own old request. As nothing is rethrown, run() does not treat a failed connect
      // as a failed task.
      made->set_exception(std::current_exception());
    }
  });
  return attempt;
}

template <typename Runtime, typename AccountClient>
void NativeBroker<Runtime, AccountClient>::commit(std::shared_ptr<Runtime> attempt, Json binding,
                                                  GrantObserver observer) {
  if (!attempt) return;
  core_->enqueue([core = core_.get(), attempt = std::move(attempt), binding = std::move(binding),
                  observer = std::move(observer)](std::stop_token stop) {
    core->commit(std::move(stop), attempt, binding, observer);
  });
}

template <typename Runtime, typename AccountClient>
void NativeBroker<Runtime, AccountClient>::end(const std::shared_ptr<Runtime>& attempt) {
  if (!attempt) return;
  // Closing comes first and does not depend on the queue: if enqueue() throws because it is full,
  // the attempt is closed all the same.
  attempt->close(close_reason::local_cancelled);
  core_->enqueue([core = core_.get(), id = attempt->snapshot().access_request_id](std::stop_token stop) {
    core->end_remote(id, std::move(stop));
  });
}

template <typename Runtime, typename AccountClient>
void NativeBroker<Runtime, AccountClient>::decline(const std::shared_ptr<Runtime>& attempt) {
  // Only an attempt that is both live and continuous is spared; one that is no longer live is
  // still queued, whatever its continuous flag says.
  if (core_->role != Role::host || !attempt || (attempt->live() && attempt->continuous)) return;
  core_->enqueue([core = core_.get(), attempt](std::stop_token stop) { core->decline(std::move(stop), attempt); });
}

template <typename Runtime, typename AccountClient>
void NativeBroker<Runtime, AccountClient>::check_pair(std::shared_ptr<Runtime> attempt, std::string request_id) {
  if (!attempt) return;  // its event names an attempt
  core_->enqueue([core = core_.get(), attempt = std::move(attempt), id = std::move(request_id)](std::stop_token stop) {
    core->check_pair(std::move(stop), attempt, id);
  });
}

template <typename Runtime, typename AccountClient>
void NativeBroker<Runtime, AccountClient>::end_remote(const std::string& access_request_id, std::stop_token stop) {
  core_->end_remote(access_request_id, std::move(stop));
}

template <typename Runtime, typename AccountClient>
std::vector<typename NativeBroker<Runtime, AccountClient>::Event> NativeBroker<Runtime, AccountClient>::events() {
  return core_->events();
}

template <typename Runtime, typename AccountClient>
void NativeBroker<Runtime, AccountClient>::close_all() {
  core_->close_all();
}

template <typename Runtime, typename AccountClient>
void NativeBroker<Runtime, AccountClient>::policy_updated(const Json& pairing) {
  core_->policy_updated(pairing);
}

// The member definitions are in this source file, so other template arguments would compile
// against the header but fail to link.
template class NativeBroker<MacBrokerRuntime, Client>;

}  // namespace zyl::internet::pilot
