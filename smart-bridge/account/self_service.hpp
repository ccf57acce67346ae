#pragma once
// The worker a linked host and player account share: it runs one backend
// job at a time on its own thread (a pass-through request or the device
// activation) and hands the caller a ticket to collect the outcome with.
//
// Every method may be called from any thread. The service may be destroyed
// on its own worker (a job dropping the last reference): the worker then
// finishes on its own instead of joining itself.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/account/account_client.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet {

class SelfService {
 public:
  using Job = std::function<platform::Json(std::stop_token)>;

  // The job state, copied out whole.
  struct State {
    std::uint64_t ticket = 0;  // raised by every start and every matching cancel
    bool busy = false;         // the current ticket's job has no outcome yet
    platform::Json result;     // the finished job's value, else null
    std::optional<Error> error;
  };

  // Either client may be absent.
  SelfService(std::shared_ptr<Client> host, std::shared_ptr<Client> player);
  ~SelfService();
  SelfService(const SelfService&) = delete;
  SelfService& operator=(const SelfService&) = delete;

  // Queues `job` under a new ticket; plain Error while a job is busy.
  std::uint64_t start(Job job);
  // A backend request for the account of `role` (host, else the player)
  // with an 8 s deadline on that account's worker.
  std::uint64_t request(Role role, std::string method, std::string path, platform::Json body);
  // Registers the device identities of both accounts under `label`; the
  // host's availability goes on when it was not registered before.
  std::uint64_t activate(std::string label, std::string platform);
  State snapshot() const;
  // Stops the job of `ticket` if it is the current one; its outcome is
  // dropped. Other tickets are ignored.
  void cancel(std::uint64_t ticket);
  // Whether the accounts keep their observation fresh for the service.
  void watch(bool host_observing, bool player_observing);

 private:
  struct Core;
  std::shared_ptr<Core> core_;
  std::jthread worker_;
};

// Waits for the outcome of `ticket`, polling every 10 ms: its value, or its
// failure thrown. A ticket no longer current is a plain Error; after
// `timeout` the job is cancelled and the caller gets a plain Error.
platform::Json service_result(SelfService& service, std::uint64_t ticket,
                              platform::Nanoseconds timeout = std::chrono::seconds(45));

}  // namespace zyl::internet
