#pragma once
// The two network ends a device service opens: its mutual-TLS listener (one
// above the control port) and its discovery responder. Each connection task
// holds the listener, so the listener's destruction (which waits for its
// handler threads) only ever happens once the last task is done, on that
// very thread, or where no task runs.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "stream-core/device-services/discovery_responder.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

class ZYLServiceEndpoints {
 public:
  // Serves one accepted connection; the connection is closed after it. It
  // calls through() on the connection once the request has arrived whole.
  using Serve = std::function<void(ZYLSecureConnection& connection)>;

  // What strangers may hold before their request is in: half the served
  // connections (so requests that arrived always find a thread), four from
  // one address (four attacking addresses leave half of it to others), 2 s
  // to the first byte of the ClientHello, and 20 s from the accept to the
  // whole request: handshake, request line, a head of at most 8 s and its
  // body, however slowly each trickles in.
  static constexpr ZYLAdmissionPolicy::Limits kAdmission{16, 4, std::chrono::seconds(2), std::chrono::seconds(20)};

  struct Settings {
    std::uint16_t controlPort = 0;
    std::uint16_t discoveryPort = 0;
    std::shared_ptr<const ZYLDeviceIdentity> identity;
    std::shared_ptr<ZYLTrustStore> trustStore;
    std::chrono::milliseconds handshakeTimeout{0};
    std::string bindAddress;
    // Labels the admission's log lines.
    std::string name = "device service";
  };

  ZYLServiceEndpoints() = default;

  // Opens the listener, then the responder; on a failure nothing stays open.
  static ZYLServiceEndpoints open(const Settings& settings, Serve serve, ZYLDiscoveryResponder::Response answer);

  explicit operator bool() const { return static_cast<bool>(listener_); }
  // Stops accepting and answering; running connection tasks end on their own.
  void close();
  // Closes, the connections being served too, then waits for the connection
  // tasks to end, unless called on one of them: their last steps must not run
  // into the process's exit. The wait gives up only after kTaskEndLimit,
  // against a task stuck elsewhere.
  void closeAndAwaitTasks();
  static constexpr std::chrono::seconds kTaskEndLimit{30};

 private:
  std::shared_ptr<ZYLSecureListener> listener_;
  std::shared_ptr<ZYLDiscoveryResponder> discovery_;
  // Connection tasks still running, counted until after their last step:
  // the listener may expire while a task is still destroying it.
  struct RunningTasks {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
  };
  std::shared_ptr<RunningTasks> runningTasks_ = std::make_shared<RunningTasks>();
};

// A service's endpoints with what its start and stop need to agree on: all
// of it guarded by the service's own lock.
struct ZYLServiceEndpointsState {
  ZYLServiceEndpoints endpoints;
  bool starting = false;  // a start is between its checks and its end
  std::uint64_t stops = 0;  // stops so far: a start that saw one gives up
};

// Opens the endpoints and stores them in `state`, taking `lock` (which guards
// `state`) only around its checks. Throws std::logic_error with
// `alreadyStarted` while they are open or being opened, what opening throws,
// and ZYLSecureTransportError::disconnected when a stop came in between.
void startEndpoints(std::mutex& lock, ZYLServiceEndpointsState& state, const char* alreadyStarted,
                    const ZYLServiceEndpoints::Settings& settings, ZYLServiceEndpoints::Serve serve,
                    ZYLDiscoveryResponder::Response answer);

// Under the service's lock: counts a stop and hands out what was open, to be
// closed outside the lock.
ZYLServiceEndpoints takeEndpointsForStop(ZYLServiceEndpointsState& state);

}  // namespace zyl::core
