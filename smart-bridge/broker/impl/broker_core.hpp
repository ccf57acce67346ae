#pragma once
// What a broker is made of, shared by its handle and its worker: the worker
// holds its own reference, so a broker destroyed on its worker leaves the
// core alive until the worker has unwound.
#include <atomic>
#include <chrono>
#include <exception>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/broker/impl/broker_events.hpp"
#include "smart-bridge/broker/native_broker.hpp"

namespace zyl::internet::pilot {

class BrokerCore {
 public:
  using Event = MacBroker::Event;
  using Task = MacBroker::Task;

  struct Attempt {
    std::shared_ptr<MacBrokerRuntime> runtime;
    Device peer;                  // as the snapshot listed it at the start
    platform::Nanoseconds since;  // observation time of the snapshot it started from
  };

  // The request ids a host has started, or tried to start, are kept until
  // 10 minutes after the request's expiry: by then no start can accept it.
  static constexpr std::size_t kStartedLimit = 1024;
  static constexpr std::chrono::minutes kStartedMemory{10};
  // The most access requests read from one observation.
  static constexpr std::size_t kRequestLimit = 100;

  BrokerCore(std::shared_ptr<Client> client, Role role, MacBrokerRuntime::Options options,
             bool host_initiated_requests);

  // The worker loop.
  void run(std::stop_token stop);
  // The teardown after the worker was told to stop.
  void close_remaining();

  void enqueue(Task task);
  std::shared_ptr<MacBrokerRuntime> find(const std::string& id) const;
  std::vector<Event> events();
  void close_all();
  void policy_updated(const platform::Json& pairing);

  // One backend call through the account's worker, waited for here; the
  // reply's "data". A stop request or the deadline fails it at once.
  platform::Json rpc(std::string_view method, const std::string& path, const platform::Json& body,
                     std::stop_token stop, std::optional<platform::Nanoseconds> deadline);
  void poll(std::stop_token stop);
  std::shared_ptr<MacBrokerRuntime> start(const Snapshot& snapshot, const Device& peer, const std::string& request_id,
                                          const std::string& expires_at, std::stop_token stop,
                                          const std::string& transport_engine, platform::Nanoseconds since,
                                          const std::string& pairing_id, std::int32_t generation,
                                          std::optional<bool> windows_sign_in);
  void setup_failure(std::string_view reason, bool force);
  void collect_ended(std::stop_token stop);
  void end_remote(const std::string& request_id, std::stop_token stop);

  // The bodies of the access tasks, run on the worker. connect fills
  // `request_id` as soon as the backend has named the access request.
  std::shared_ptr<MacBrokerRuntime> connect(std::stop_token stop, const Device& peer, std::uint16_t scope_mask,
                                            const std::string& transport_engine,
                                            const std::optional<StreamIntent>& intent,
                                            const platform::Json& expected_pair, std::string& request_id);
  void commit(std::stop_token stop, const std::shared_ptr<MacBrokerRuntime>& attempt, const platform::Json& binding,
              const MacBroker::GrantObserver& observer);
  void decline(std::stop_token stop, const std::shared_ptr<MacBrokerRuntime>& attempt);
  void check_pair(std::stop_token stop, const std::shared_ptr<MacBrokerRuntime>& attempt,
                  const std::string& request_id);

  const std::shared_ptr<Client> client;
  const Role role;
  const MacBrokerRuntime::Options options;
  const bool host_initiated_requests;
  std::atomic<bool> published{false};

  mutable std::mutex mutex;
  std::condition_variable_any wake;

 private:
  // The failure of a task or a poll, applied to the attempts.
  void fail(std::exception_ptr failure);
  // Records the id of a new request about to be started; false when it is
  // known already. Error(false) once kStartedLimit ids are held.
  bool remember_started(const std::string& id, const platform::Json& request);

  // Guarded by the mutex:
  std::deque<Task> tasks_;
  BrokerEvents events_;
  std::map<std::string, Attempt> attempts_;

  // The worker's alone:
  std::map<std::string, platform::WallTime> started_;  // id -> when it may be forgotten
  std::string published_device_;
};

}  // namespace zyl::internet::pilot
