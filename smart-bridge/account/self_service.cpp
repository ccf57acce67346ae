#include "smart-bridge/account/self_service.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "smart-bridge/account/device_activation.hpp"

namespace zyl::internet {

using platform::Json;
using namespace std::chrono_literals;

struct SelfService::Core {
  Core(std::shared_ptr<Client> host, std::shared_ptr<Client> player)
      : host(std::move(host)), player(std::move(player)) {}

  void run(std::stop_token stop);

  const std::shared_ptr<Client> host;
  const std::shared_ptr<Client> player;
  std::mutex mutex;
  std::condition_variable_any wake;
  // Guarded by the mutex:
  State state;
  std::optional<Job> pending;
  std::stop_source job_stop;
};

void SelfService::Core::run(std::stop_token stop) {
  for (;;) {
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [this] { return pending.has_value(); });
    if (stop.stop_requested()) return;
    Job job = std::move(*pending);
    pending.reset();
    const std::stop_source source = job_stop;
    const std::uint64_t ticket = state.ticket;
    lock.unlock();

    Json value;
    std::optional<Error> failure;
    {
      // Destroying the service stops whichever job is current by then.
      const std::stop_callback on_destroy(stop, [this] {
        const std::lock_guard guard(mutex);
        job_stop.request_stop();
      });
      try {
        value = job(source.get_token());
      } catch (const Error& error) {
        failure = error;
      } catch (...) {
        failure = Error(false);
      }
      if (failure) value = nullptr;
      job = nullptr;  // what the job holds goes before its outcome is published
    }

    lock.lock();
    if (!stop.stop_requested() && state.ticket == ticket) {
      state.busy = false;
      state.result = std::move(value);
      state.error = std::move(failure);
    }
    lock.unlock();
    wake.notify_all();
  }
}

SelfService::SelfService(std::shared_ptr<Client> host, std::shared_ptr<Client> player)
    : core_(std::make_shared<Core>(std::move(host), std::move(player))),
      worker_([core = core_](std::stop_token stop) { core->run(stop); }) {}

SelfService::~SelfService() {
  watch(false, false);
  worker_.request_stop();
  {
    const std::lock_guard guard(core_->mutex);
    core_->job_stop.request_stop();
  }
  core_->wake.notify_all();
  if (worker_.get_id() == std::this_thread::get_id()) {
    // The last reference went inside a job: the worker holds the core and
    // ends on its own once the job has unwound.
    worker_.detach();
    return;
  }
  worker_.join();
}

std::uint64_t SelfService::start(Job job) {
  std::uint64_t ticket = 0;
  {
    const std::lock_guard guard(core_->mutex);
    if (core_->state.busy) throw Error(false);
    core_->job_stop = std::stop_source();
    core_->pending = std::move(job);
    core_->state.busy = true;
    core_->state.result = nullptr;
    core_->state.error.reset();
    ticket = ++core_->state.ticket;
  }
  core_->wake.notify_all();
  return ticket;
}

std::uint64_t SelfService::request(Role role, std::string method, std::string path, Json body) {
  std::shared_ptr<Client> client = role == Role::host ? core_->host : core_->player;
  if (!client) throw Error(false);
  return start([client = std::move(client), method = std::move(method), path = std::move(path),
                body = std::move(body)](std::stop_token stop) {
    return client->invoke(method, path, body, stop, platform::monotonicNow() + 8s).get();
  });
}

std::uint64_t SelfService::activate(std::string label, std::string platform) {
  return start([host = core_->host, player = core_->player, label = std::move(label),
                platform = std::move(platform)](std::stop_token stop) {
    bool host_was_new = false;
    std::vector<std::shared_ptr<Client>> accounts;
    if (host) {
      if (stop.stop_requested()) throw Error(false);
      host_was_new = host->registration_state(stop).get().at("activated") == Json(false);
      accounts.push_back(host);
    }
    if (player) accounts.push_back(player);
    Json reply = activate_installation(accounts, label, platform, stop);
    if (host_was_new) host->availability(true);
    return reply;
  });
}

SelfService::State SelfService::snapshot() const {
  const std::lock_guard guard(core_->mutex);
  return core_->state;
}

void SelfService::cancel(std::uint64_t ticket) {
  {
    const std::lock_guard guard(core_->mutex);
    if (ticket != core_->state.ticket) return;
    core_->job_stop.request_stop();
    core_->pending.reset();
    core_->state.busy = false;
    core_->state.result = nullptr;
    core_->state.error.reset();
    ++core_->state.ticket;
  }
  core_->wake.notify_all();
}

void SelfService::watch(bool host_observing, bool player_observing) {
  if (core_->host) core_->host->observing(ObservationOwner::self_service, host_observing);
  if (core_->player) core_->player->observing(ObservationOwner::self_service, player_observing);
}

Json service_result(SelfService& service, std::uint64_t ticket, platform::Nanoseconds timeout) {
  const platform::Nanoseconds started = platform::monotonicNow();
  for (;;) {
    SelfService::State state = service.snapshot();
    if (state.ticket != ticket) throw Error(false);
    if (!state.busy) {
      if (state.error) throw *state.error;
      return std::move(state.result);
    }
    if (platform::monotonicNow() - started >= timeout) break;
    platform::sleepFor(10ms);
  }
  service.cancel(ticket);
  throw Error(false);
}

}  // namespace zyl::internet
