#pragma once
// One device account of one role on the internet backend. It owns the
// account's session and one worker thread that does all of the session's
// work: queued jobs from other threads and, between them, the periodic run
// (availability, heartbeat, observation). Other threads read the account
// through snapshot() copies.
//
// Every public method may be called from any thread. The application's
// callbacks run on the worker only. The client may be destroyed from its
// own worker (a callback dropping the last reference): the worker then
// finishes on its own and frees what is left; jobs never run report a
// broken promise.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/account/backend_session.hpp"

namespace zyl::internet {

// Who needs the account's observation kept fresh.
enum class ObservationOwner : std::uint8_t { self_service = 1, broker = 2 };

class Client {
 public:
  // Runs on the worker with the session and a token that fires when either
  // the client stops or the submitter's token does.
  using Job = std::function<platform::Json(Session&, std::stop_token)>;
  // A point on platform::monotonicNow()'s scale.
  using Deadline = platform::Nanoseconds;

  // The most jobs waiting at once; a slow backend must not pile up callers.
  static constexpr std::size_t kQueueLimit = 16;

  Client(Role role, std::string platform, std::filesystem::path state_path, HttpFunction http,
         IdentityFunction identity);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Queues a job. A full queue or a stopping client fails the future at once
  // (plain failure). A job allowed while broken still runs after an
  // authentication failure; one that refreshes after asks for a run when it
  // succeeds.
  std::future<platform::Json> submit(Job job, std::stop_token stop, Deadline deadline, bool allowed_while_broken,
                                     bool refresh_after);

  // The host's internet availability, sent by the next run (a player
  // account ignores it).
  void availability(bool enabled);
  void browsing(bool on);
  void activity(bool on);
  void observing(ObservationOwner owner, bool on);
  // Asks for a run now.
  void refresh();
  Snapshot snapshot() const;
  // {"activated": whether the session holds a saved device state}.
  std::future<platform::Json> registration_state(std::stop_token stop);

  // The session's registration steps as jobs with an 8 s deadline, allowed
  // while authentication is broken (registering is how it mends); a stored
  // device asks for a run.
  std::future<platform::Json> registration_identity(std::stop_token stop);
  std::future<platform::Json> registration_sign(platform::Json request, std::stop_token stop);
  std::future<platform::Json> registration_public(std::string path, platform::Json body, std::stop_token stop);
  std::future<platform::Json> registration_store(platform::Json record, std::stop_token stop);

  // The application's own authenticated request, queued like any job under
  // the caller's token and deadline.
  std::future<platform::Json> invoke(std::string method, std::string path, platform::Json body,
                                     std::stop_token stop, Deadline deadline);

 private:
  struct Core;
  std::shared_ptr<Core> core_;
  std::jthread worker_;
};

}  // namespace zyl::internet
