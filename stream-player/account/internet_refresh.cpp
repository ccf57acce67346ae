// Polling and the refresh task: one refresh at a time, requests meanwhile
// collapsed into one queued refresh.
#include <system_error>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/internet_error.hpp"

namespace zyl::player {
namespace {

using platform::Json;

// The revision as an unsigned number, so that 5 compares equal whether the JSON holds it signed or
// unsigned. A missing, negative or non-integer value gives none.
std::optional<std::uint64_t> revisionOf(const Json& snapshot) {
  const auto found = snapshot.find("revision");
  if (found == snapshot.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  return std::nullopt;
}

// Keeps "absent or not a boolean" apart from false; callers that need a plain flag add
// value_or(false).
std::optional<bool> flagOf(const Json& snapshot, const char* key) {
  const auto found = snapshot.find(key);
  if (found == snapshot.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

}  // namespace

platform::MainTask<> InternetClient::poll(std::weak_ptr<InternetClient> weak, std::filesystem::path store) {
  // A stored registration is worth an explicit refresh at once.
  const auto stored = [store] {
    // The error code overload keeps a failed file check from throwing, which would end the polling
    // task before its loop.
    std::error_code error;
    return std::filesystem::exists(store, error);
  };
  const bool registered = co_await platform::task::offMain(stored);
  if (auto self = weak.lock(); self && registered) self->refresh(std::nullopt, false);
  while (true) {
    // Cancellation ends the task here.
    co_await platform::task::sleepFor(kPollInterval);
    // Locked anew on each round and released before the next sleep, so polling never keeps the
    // client alive while it waits.
    auto self = weak.lock();
    if (!self) co_return;
    self->pollTick();
  }
}

void InternetClient::pollTick() {
  // A snapshot saying the engine is still busy (an availability on its way to
  // the backend) predates the change: follow it until it settles, or a host
  // switched on with no window open would never learn it is enabled.
  const bool unsettled = flagOf(snapshot_, "busy").value_or(false);
  // Any one reason to look is enough, but none counts while halted: after an authentication
  // failure only an explicit refresh reaches the engine.
  if (!(browsing_ || *enabled_.current() || activity || unsettled) || halted_ || !live_ || closed_) return;
  refresh(std::nullopt, true);
}

void InternetClient::refresh(std::optional<bool> availability, bool automatic) {
  if (!live_ || closed_) return;
  if (automatic && halted_) return;
  // One refresh runs at a time. Three ticks and one explicit request with availability true, all
  // made meanwhile, leave a single explicit refresh carrying true; a later availability replaces
  // an earlier one, and a request without one leaves it standing.
  if (task_) {
    queued_ = true;
    if (!automatic) queuedExplicit_ = true;
    if (availability) pendingAvailability_ = availability;
    return;
  }
  // Polls leave busy and status alone, so views do not flicker four times a second. A connected
  // client also stays connected during an explicit refresh.
  if (!automatic) {
    set(busy_, true);
    if (*status_.current() != InternetStatus::connected) set(status_, InternetStatus::connecting);
  }
  task_ = refreshTask(weak_from_this(), availability, automatic);
}

// The completion may run on any thread, so it only packs the answer and hands it to the main
// queue. It captures the shot and not the client, which may be gone by then.
void InternetClient::perform(smart::ZYLSmartAccount& account, const Json& command, AnswerShot shot) {
  engine_.perform(account, command, [shot](std::exception_ptr failure, Json value) {
    auto answer = std::make_shared<Answer>(Answer{failure, std::move(value)});
    platform::MainQueue::async([shot, answer]() mutable { shot.give(answer); });
  });
}

// Builds or fetches the account, sends one command and takes the answer in. The client is locked
// only between the two long waits, so either wait can outlive it; the account is held throughout,
// because perform() receives just a reference.
platform::MainTask<> InternetClient::refreshTask(std::weak_ptr<InternetClient> weak, std::optional<bool> availability,
                                                 bool automatic) {
  // Carried out of the handler because co_await is not allowed inside a catch block.
  std::exception_ptr failure;
  try {
    platform::MainTask<Account> building;
    {
      const auto self = weak.lock();
      if (!self) co_return;
      // An explicit refresh tries a broker that could not be made again.
      if (!automatic) self->brokerOutcome_.reset();
      building = self->account();
    }
    const Account account = co_await building;

    AnswerShot shot;
    {
      const auto self = weak.lock();
      if (!self) co_return;
      // A poll asks for "snapshot", an explicit request for "refresh". Availability is left out
      // unless someone asked to switch it.
      Json command{{"op", automatic ? "snapshot" : "refresh"}, {"browsing", self->browsing_}, {"activity", self->activity}};
      if (availability) command["availability"] = *availability;
      self->perform(*account, command, shot);
    }
    const std::shared_ptr<Answer> answer = co_await shot;
    if (answer->failure) std::rethrow_exception(answer->failure);
    if (!answer->value.is_object()) throw InternetError::response();

    const auto self = weak.lock();
    if (!self) co_return;
    // Checked before the reply is taken in, so a cancelled refresh publishes nothing from it.
    if (co_await platform::task::stopRequested()) throw platform::CancellationError();
    // Closed without being cancelled: nothing is the client's business any more.
    if (self->closed_) co_return;
    // If this throws after storing the reply, the handler below still runs: the new snapshot stays
    // and the status becomes unavailable.
    self->takeSnapshot(std::move(answer->value));
    self->finishRefresh();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  const auto self = weak.lock();
  if (!self) co_return;
  // Whatever the await under way reported, a cancelled refresh failed by its cancellation.
  if (co_await platform::task::stopRequested()) failure = std::make_exception_ptr(platform::CancellationError());
  self->refreshFailed(failure);
  self->finishRefresh();
}

void InternetClient::takeSnapshot(Json reply) {
  const auto revision = revisionOf(reply);
  const auto before = revisionOf(snapshot_);
  // Compared before the old snapshot is overwritten. The client starts with an empty object, so
  // the first reply with a revision counts as changed.
  const bool changed =
      revision != before || flagOf(reply, "activated") != flagOf(snapshot_, "activated");
  snapshot_ = std::move(reply);
  set(activated_, flagOf(snapshot_, "activated").value_or(false));
  set(enabled_, flagOf(snapshot_, "enabled").value_or(false));
  // The device list is decoded only on a change; polls that repeat the same revision and
  // activation skip that work.
  if (changed) {
    const auto listed = snapshot_.find("devices");
    set(devices_, InternetDevice::decodeList(listed != snapshot_.end() ? *listed : Json::array()));
  }
  const auto code = snapshot_.find("status");
  set(status_, engineStatus(code != snapshot_.end() ? &*code : nullptr));
  // A healthy snapshot taken at uptime 100 counts until 145; an unhealthy one ends freshness at
  // once.
  if (flagOf(snapshot_, "healthy").value_or(false))
    checked_ = platform::uptimeSeconds();
  else
    checked_.reset();
  // Worked out anew from each snapshot, so an explicit refresh that finds the account in order
  // lets polling resume.
  halted_ = *status_.current() == InternetStatus::authFailed;
  if (halted_) {
    closeBroker();
    tellInvalidated();
  }
  bool ready = false;
  if (broker_) {
    try {
      const Json answer = engine_.brokerCall(*broker_, Json{{"op", "supported"}});
      ready = answer.is_boolean() && answer.get<bool>();
    } catch (...) {
      // An unanswered question reads as not ready.
    }
  }
  set(supported_, ready);
}

// Only an authentication error from the engine halts polling; its other errors lift the halt.
// Everything else, cancellation and InternetError included, leaves halted_ as it was. The last
// snapshot and its time are kept, so freshness simply runs out.
void InternetClient::refreshFailed(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const smart::ZYLSmartError& error) {
    set(status_, error.authentication() ? InternetStatus::authFailed : InternetStatus::unavailable);
    halted_ = error.authentication();
    if (halted_) {
      closeBroker();
      tellInvalidated();
    }
  } catch (...) {
    if (!closed_) set(status_, InternetStatus::unavailable);
  }
}

void InternetClient::finishRefresh() {
  set(busy_, flagOf(snapshot_, "busy").value_or(false));
  // Must come before the restart below: with a task still set, refresh() would only queue the
  // request again.
  task_.reset();
  if (!queued_) return;
  const bool explicitly = std::exchange(queuedExplicit_, false);
  const auto availability = std::exchange(pendingAvailability_, std::nullopt);
  queued_ = false;
  // After an authentication failure a queued poll is dropped, while a queued explicit request
  // still runs.
  if (!halted_ || explicitly) refresh(availability, !explicitly);
}

}  // namespace zyl::player
