#include "stream-core/device-services/service_endpoints.hpp"

#include "stream-core/protocol/core_errors.hpp"

#include <stdexcept>
#include <thread>
#include <utility>
#include <variant>

namespace zyl::core {
namespace {
// Set while a connection task of a device service runs on this thread.
thread_local bool onConnectionTask = false;
}  // namespace

ZYLServiceEndpoints ZYLServiceEndpoints::open(const Settings& settings, Serve serve,
                                              ZYLDiscoveryResponder::Response answer) {
  auto listenerSlot = std::make_shared<std::weak_ptr<ZYLSecureListener>>();
  ZYLServiceEndpoints endpoints;
  auto handler = [serve = std::move(serve), listenerSlot,
                  running = endpoints.runningTasks_](ZYLSecureListener::Result result) {
    // Counted out only after the listener below is let go of, so a closer
    // waits for its destruction to end, not just to begin.
    {
      std::lock_guard lock(running->mutex);
      ++running->count;
    }
    const std::shared_ptr<void> countedOut(nullptr, [&running](void*) {
      {
        std::lock_guard lock(running->mutex);
        --running->count;
      }
      running->ended.notify_all();
    });
    // Let go of last: when this is the listener's last owner, it ends here and
    // leaves this thread to finish alone, after which nothing on it may touch
    // the connection's I/O.
    onConnectionTask = true;
    const auto listener = listenerSlot->lock();
    auto* accepted = std::get_if<std::shared_ptr<ZYLSecureConnection>>(&result);
    if (!accepted) return;  // a failed handshake never reaches the service
    const auto connection = std::move(*accepted);
    result = std::exception_ptr{};
    if (listener) serve(*connection);
    connection->close();
  };
  endpoints.listener_ = ZYLSecureListener::create(
      static_cast<std::uint16_t>(settings.controlPort + 1), *settings.identity, settings.trustStore,
      ZYLPeerTrustPolicy::pairing(""), settings.handshakeTimeout, std::move(handler), settings.bindAddress,
      ZYLAdmissionPolicy::create(settings.name, kAdmission));
  *listenerSlot = endpoints.listener_;
  endpoints.listener_->start();

  endpoints.discovery_ = std::make_shared<ZYLDiscoveryResponder>(settings.discoveryPort, std::move(answer));
  try {
    endpoints.discovery_->start();
  } catch (...) {
    endpoints.listener_->cancel();
    throw;
  }
  return endpoints;
}

void ZYLServiceEndpoints::close() {
  if (listener_) listener_->cancel();
  if (discovery_) discovery_->stop();
  listener_.reset();
  discovery_.reset();
}

void ZYLServiceEndpoints::closeAndAwaitTasks() {
  const std::weak_ptr<ZYLSecureListener> listener = listener_;
  const auto running = runningTasks_;
  // Tasks blocked in reads hold the listener, whose end would close them:
  // closed now, they end within the wait below.
  if (listener_) listener_->closeConnections();
  close();
  if (onConnectionTask || !running) return;  // moved from: nothing was opened here
  // The listener's last owner may be a task, which counts itself out only
  // after letting go of it; the short waits only re-check the listener.
  const auto deadline = std::chrono::steady_clock::now() + kTaskEndLimit;
  std::unique_lock lock(running->mutex);
  while (!(listener.expired() && running->count == 0) && std::chrono::steady_clock::now() < deadline)
    running->ended.wait_for(lock, std::chrono::milliseconds(100));
}

void startEndpoints(std::mutex& lock, ZYLServiceEndpointsState& state, const char* alreadyStarted,
                    const ZYLServiceEndpoints::Settings& settings, ZYLServiceEndpoints::Serve serve,
                    ZYLDiscoveryResponder::Response answer) {
  std::uint64_t stopsSeen = 0;
  {
    std::lock_guard guard(lock);
    if (state.endpoints || state.starting) throw std::logic_error(alreadyStarted);
    state.starting = true;
    stopsSeen = state.stops;
  }
  ZYLServiceEndpoints endpoints;
  try {
    endpoints = ZYLServiceEndpoints::open(settings, std::move(serve), std::move(answer));
  } catch (...) {
    std::lock_guard guard(lock);
    state.starting = false;
    throw;
  }
  {
    std::lock_guard guard(lock);
    state.starting = false;
    if (state.stops == stopsSeen) {
      state.endpoints = std::move(endpoints);
      return;
    }
  }
  endpoints.close();
  throw ZYLSecureTransportError::disconnected();
}

ZYLServiceEndpoints takeEndpointsForStop(ZYLServiceEndpointsState& state) {
  ++state.stops;
  return std::move(state.endpoints);
}

}  // namespace zyl::core
