/*
 * Runs one account's session on a single worker thread and lets other threads reach it through a
 * mutex-guarded core. Submitted jobs wait in a queue, each with its promise; the worker takes them
 * ahead of periodic runs and drops the lock while the session works. The setters change flags and
 * wake the worker, whose loop decides whether a run is due. A run's result replaces the shared
 * snapshot, and an authentication failure raises a flag that halts periodic runs until, for
 * example, a refresh or a stored registration clears it.
 */
#include "smart-bridge/account/account_client.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet {

using platform::Json;
using platform::Nanoseconds;
using namespace std::chrono_literals;

namespace {

struct Rpc {
  Client::Job job;
  std::stop_token stop;
  bool allowed_while_broken = false;
  bool refresh_after = false;
  Client::Deadline deadline{0};
  std::promise<Json> promise;
};

// The owners are distinct bits of one mask: self_service (1) and broker (2) together give 3, so a
// further owner would need the value 4.
constexpr std::uint8_t bit(ObservationOwner owner) { return static_cast<std::uint8_t>(owner); }

}  // namespace

// Shared by the client and the worker's closure, so it outlives a client that is destroyed on the
// worker itself.
struct Client::Core {
  Core(Role role, std::string platform, std::filesystem::path path, HttpFunction http, IdentityFunction identity)
      : session(role, std::move(platform), std::move(path), std::move(http), std::move(identity)), role(role) {
    // Needs no lock: the worker starts only after the core is built.
    state.enabled = session.saved_enabled();
  }

  void work(std::stop_token stop);
  void runJob(Rpc& rpc, bool broken_noted, std::stop_token stop);
  // One periodic run, entered and left with the lock held. False when the
  // client stopped meanwhile.
  bool run(std::unique_lock<std::mutex>& lock, std::stop_token stop);

  bool owns(ObservationOwner owner) const { return (owners & bit(owner)) != 0; }
  // A host's broker counts only while internet availability is on; a player has no such condition.
  bool brokerObserves() const { return owns(ObservationOwner::broker) && (role == Role::player || state.enabled); }

  Session session;  // the worker's alone
  const Role role;
  std::mutex mutex;
  std::condition_variable_any wake;
  // Guarded by the mutex:
  Snapshot state;
  bool browsing = false;
  bool activity = false;
  // Asks for one run whatever `next_run`, the watching flags and `broken` say.
  bool refresh_requested = false;
  bool broken = false;
  std::uint8_t owners = 0;
  // Empty when nothing waits to be sent; a newer value replaces an unsent one, so only the latest
  // goes out.
  std::optional<bool> pending_availability;
  std::deque<std::shared_ptr<Rpc>> queue;
  Nanoseconds next_run{0};  // the worker's alone
};

// Each pass does one thing (a job, a run or a wait) and starts over, so a stop is noticed between
// jobs. Jobs go first: a run waits until the queue is empty.
void Client::Core::work(std::stop_token stop) {
  next_run = platform::monotonicNow();
  std::unique_lock lock(mutex);
  for (;;) {
    if (stop.stop_requested()) return;
    if (!queue.empty()) {
      const std::shared_ptr<Rpc> rpc = std::move(queue.front());
      queue.pop_front();
      // Read under the lock and passed on, because runJob makes its first check without holding
      // it.
      const bool broken_noted = broken;
      lock.unlock();
      runJob(*rpc, broken_noted, stop);
      lock.lock();
      continue;
    }
    // The broker is tested for players only, since a host with a broker that counts already has
    // `state.enabled` set.
    const bool wanted = (browsing || activity || state.enabled || owns(ObservationOwner::self_service) ||
                         (owns(ObservationOwner::broker) && role == Role::player)) &&
                        !broken;
    if (refresh_requested || (wanted && platform::monotonicNow() >= next_run)) {
      if (!run(lock, stop)) return;
      continue;
    }
    // Switching a flag off does not satisfy this test: the worker sleeps on until `next_run` and
    // finds only then that nothing is wanted.
    const auto woken = [this] { return refresh_requested || !queue.empty(); };
    if (wanted)
      wake.wait_for(lock, stop, next_run - platform::monotonicNow(), woken);
    else
      wake.wait(lock, stop, woken);
  }
}

// Runs without the lock, taking it briefly to change shared flags. Failures of the job end in its
// promise, so they never unwind the worker's loop.
void Client::Core::runJob(Rpc& rpc, bool broken_noted, std::stop_token stop) {
  // Declared before the two callbacks that use it, so it is destroyed after them.
  std::stop_source combined;
  const auto fire = [&combined] { combined.request_stop(); };
  const std::stop_callback on_worker(stop, fire);
  const std::stop_callback on_submitter(rpc.stop, fire);
  try {
    // The deadline is compared once, before the job begins; from then on only the token can ask it
    // to end. A job refused because the account is broken gets an authentication error.
    if ((broken_noted && !rpc.allowed_while_broken) || combined.stop_requested() ||
        platform::monotonicNow() >= rpc.deadline)
      throw Error(broken_noted);
    Json value = rpc.job(session, combined.get_token());
    // Done before the promise is fulfilled, so a caller woken by the future already finds
    // snapshot().busy true and does not mistake the older state for the result.
    if (rpc.refresh_after) {
      const std::lock_guard guard(mutex);
      refresh_requested = true;
      broken = false;
    }
    rpc.promise.set_value(std::move(value));
  } catch (const Error& error) {
    // A job allowed while broken, such as a registration step, leaves the flag as it was when it
    // fails.
    if (error.authentication() && !rpc.allowed_while_broken) {
      const std::lock_guard guard(mutex);
      broken = true;
      state.status = 3;
      ++state.revision;
    }
    rpc.promise.set_exception(std::current_exception());
  } catch (...) {
    rpc.promise.set_exception(std::current_exception());
  }
}

// Takes the request flag and the pending availability before unlocking, so a request that arrives
// during the run leads to another run instead of being lost.
bool Client::Core::run(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
  refresh_requested = false;
  const std::optional<bool> availability = std::exchange(pending_availability, std::nullopt);
  const bool observe = browsing || activity || owns(ObservationOwner::self_service) || brokerObserves();
  state.busy = true;
  // An account in good standing (2) keeps that status during the run; only `busy` tells readers
  // that work is under way.
  if (state.status != 2) state.status = 1;
  ++state.revision;
  lock.unlock();

  Snapshot next;
  bool now_broken = false;
  try {
    next = session.run(availability, observe, observe, stop);
  } catch (const Error& error) {
    next = Snapshot{};
    next.status = error.authentication() ? 3 : 4;
    now_broken = error.authentication();
  } catch (...) {
    // Other exceptions, such as one from a malformed reply, count as passing failures: status 4,
    // not broken, and a new try after 15 s if still wanted.
    next = Snapshot{};
    next.status = 4;
  }

  lock.lock();
  if (stop.stop_requested()) return false;
  if (next.status != 2) {
    // A failed run keeps what was last known, but not its last good contact.
    next.devices = state.devices;
    next.pairings = state.pairings;
    next.stream_intents = state.stream_intents;
    next.access_requests = state.access_requests;
    next.observation_time = state.observation_time;
    next.device_id = state.device_id;
    next.native_id = state.native_id;
    next.fingerprint = state.fingerprint;
    // Read from the session, not the old snapshot: the run may have saved a new availability
    // before a later request failed.
    next.enabled = session.saved_enabled();
  }
  next.busy = false;
  next.revision = state.revision + 1;
  // True again when availability() was called while this run was under way.
  next.availability_pending = pending_availability.has_value();
  state = std::move(next);
  // May undo a clearing made by refresh() during the run; `refresh_requested` is still set then,
  // and the loop acts on it without asking about `broken`.
  broken = now_broken;
  const bool watched = owns(ObservationOwner::self_service) || brokerObserves();
  // Counted from the end of the run: a watched account whose runs take 3 s starts one about every
  // 4 s. Browsing or activity alone gives 15 s, and so does a failure, which spares a failing
  // backend.
  next_run = platform::monotonicNow() + (state.status == 2 && watched ? Nanoseconds(1s) : Nanoseconds(15s));
  return true;
}

Client::Client(Role role, std::string platform, std::filesystem::path state_path, HttpFunction http,
               IdentityFunction identity)
    : core_(std::make_shared<Core>(role, std::move(platform), std::move(state_path), std::move(http),
                                   std::move(identity))),
      worker_([core = core_](std::stop_token stop) { core->work(stop); }) {}

Client::~Client() {
  // The waits in work() hold this token, so the request ends them; a job in progress sees it
  // through its combined token.
  worker_.request_stop();
  { const std::lock_guard guard(core_->mutex); }
  core_->wake.notify_all();
  if (worker_.get_id() == std::this_thread::get_id()) {
    // Destroyed from a callback on the worker itself: it cannot join itself.
    // Its own reference keeps the core alive until it has unwound and ended.
    worker_.detach();
    return;
  }
  // Waits for the job or run in progress, so a slow callback holds the destructor up.
  worker_.join();
}

std::future<Json> Client::submit(Job job, std::stop_token stop, Deadline deadline, bool allowed_while_broken,
                                 bool refresh_after) {
  auto rpc = std::make_shared<Rpc>();
  rpc->job = std::move(job);
  rpc->stop = std::move(stop);
  rpc->allowed_while_broken = allowed_while_broken;
  rpc->refresh_after = refresh_after;
  rpc->deadline = deadline;
  // Taken before the Rpc is moved into the queue, where the worker may fulfil its promise at any
  // moment.
  std::future<Json> future = rpc->promise.get_future();
  {
    const std::lock_guard guard(core_->mutex);
    // The running job has already left the queue, so 16 more can wait behind it; the next one is
    // refused through its future, not by a throw.
    if (worker_.get_stop_token().stop_requested() || core_->queue.size() >= kQueueLimit) {
      rpc->promise.set_exception(std::make_exception_ptr(Error(false)));
      return future;
    }
    core_->queue.push_back(std::move(rpc));
  }
  core_->wake.notify_all();
  return future;
}

void Client::availability(bool enabled) {
  if (core_->role != Role::host) return;
  {
    const std::lock_guard guard(core_->mutex);
    core_->pending_availability = enabled;
    core_->state.availability_pending = true;
    ++core_->state.revision;
    core_->refresh_requested = true;
    // A deliberate change by the user of the account earns a new try even after an authentication
    // failure.
    core_->broken = false;
  }
  core_->wake.notify_all();
}

void Client::browsing(bool on) {
  {
    const std::lock_guard guard(core_->mutex);
    if (core_->browsing == on) return;
    core_->browsing = on;
    if (on) {
      core_->refresh_requested = true;
      core_->broken = false;
    }
  }
  core_->wake.notify_all();
}

// Unlike browsing, activity does not clear `broken`: while authentication is broken the flag is
// only remembered.
void Client::activity(bool on) {
  {
    const std::lock_guard guard(core_->mutex);
    if (core_->activity == on) return;
    core_->activity = on;
    if (on && !core_->broken) core_->refresh_requested = true;
  }
  core_->wake.notify_all();
}

void Client::observing(ObservationOwner owner, bool on) {
  {
    const std::lock_guard guard(core_->mutex);
    // With both owners set, switching self_service off gives 3 & ~1 = 2, leaving the broker.
    const std::uint8_t owners = on ? (core_->owners | bit(owner)) : (core_->owners & ~bit(owner));
    if (owners == core_->owners) return;
    core_->owners = owners;
    if (on && !core_->broken) core_->refresh_requested = true;
  }
  core_->wake.notify_all();
}

void Client::refresh() {
  {
    const std::lock_guard guard(core_->mutex);
    core_->refresh_requested = true;
    core_->broken = false;
  }
  core_->wake.notify_all();
}

Snapshot Client::snapshot() const {
  const std::lock_guard guard(core_->mutex);
  Snapshot copy = core_->state;
  // A run asked for and not begun yet counts as under way: whoever asked for
  // a refresh never takes the run before it for its answer.
  copy.busy = copy.busy || core_->refresh_requested;
  return copy;
}

std::future<Json> Client::registration_state(std::stop_token stop) {
  // Even this plain question goes through the queue, because only the worker may touch the
  // session.
  return submit(
      [](Session& session, std::stop_token) {
        return Json{{"activated", session.registered()}};
      },
      std::move(stop), platform::monotonicNow() + 8s, true, false);
}

namespace {

// Counted from submission, so time spent behind other jobs uses it up: a step that waits the full
// 8 s fails without running.
constexpr auto kRegistrationTime = 8s;

}  // namespace

std::future<Json> Client::registration_identity(std::stop_token stop) {
  return submit([](Session& session, std::stop_token) { return session.registration_identity(); }, std::move(stop),
                platform::monotonicNow() + kRegistrationTime, true, false);
}

std::future<Json> Client::registration_sign(Json request, std::stop_token stop) {
  return submit([request = std::move(request)](Session& session,
                                                std::stop_token) { return session.registration_sign(request); },
                std::move(stop), platform::monotonicNow() + kRegistrationTime, true, false);
}

std::future<Json> Client::registration_public(std::string path, Json body, std::stop_token stop) {
  return submit(
      [path = std::move(path), body = std::move(body)](Session& session, std::stop_token token) {
        return session.registration_public(path, body, token);
      },
      std::move(stop), platform::monotonicNow() + kRegistrationTime, true, false);
}

std::future<Json> Client::registration_store(Json record, std::stop_token stop) {
  // The final flag makes success clear `broken` and ask for a run, so the new device state is
  // tried at once.
  return submit([record = std::move(record)](Session& session,
                                             std::stop_token) { return session.registration_store(record); },
                std::move(stop), platform::monotonicNow() + kRegistrationTime, true, true);
}

std::future<Json> Client::invoke(std::string method, std::string path, Json body, std::stop_token stop,
                                 Deadline deadline) {
  // Refused while authentication is broken, and an authentication error from it marks the account
  // broken for runs as well.
  return submit(
      [method = std::move(method), path = std::move(path), body = std::move(body)](Session& session,
                                                                                   std::stop_token token) {
        return session.invoke(method, path, body, token);
      },
      std::move(stop), deadline, false, false);
}

}  // namespace zyl::internet
