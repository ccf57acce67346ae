// The host role's local and internet operations: what the shell lists and
// decides for local players, the dialogues with them, and what the
// internet session code hands over of each accepted route.
#include <exception>
#include <stdexcept>

#include "platform/global_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "stream-host/service/host_service_api.hpp"
#include "stream-host/smart/smart_host_route.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/host_window_controller.hpp"

namespace zyl::host {
namespace {

using platform::Json;

// The players' own listener: the receiver port of television apps and players.
constexpr std::uint16_t kPlayerPort = 28001;

}  // namespace

int ZYLHostRole::availableDesktopInputs() { return service_->desktopInputsAvailable(); }

std::vector<ZYLHostRole::LocalSession> ZYLHostRole::localSessions() {
  const int available = service_->desktopInputsAvailable();
  const auto leases = service_->desktopLeases();
  std::vector<LocalSession> sessions;
  for (const auto& lease : leases) {
    if (lease.peer.internet || lease.state != DesktopLeaseState::pending) continue;
    sessions.push_back(Json{{"requestId", lease.requestID},
                            {"name", lease.name},
                            {"address", lease.peer.address},
                            {"source", lease.geometry.snapshot()},
                            {"inputs", lease.requestedInputs & available}});
  }
  return sessions;
}

void ZYLHostRole::decideLocalSession(const std::string& requestID, bool accept, std::optional<int> inputs) {
  service_->decideLocal(requestID, accept, inputs);
}

void ZYLHostRole::pairLocal(const std::string& address, std::shared_ptr<smart::ZYLSmartFence> fence,
                            Completion completion) {
  service_->pairLocal(address, kPlayerPort, std::nullopt, std::nullopt, std::move(fence),
                      [completion = std::move(completion)](std::variant<ZYLLocalRecord, std::exception_ptr> result) {
                        // The service keeps the record it stored.
                        if (!completion) return;
                        const auto* error = std::get_if<std::exception_ptr>(&result);
                        completion(error ? *error : nullptr);
                      });
}

void ZYLHostRole::requestLocalStream(const ZYLLocalRecord& record, std::shared_ptr<smart::ZYLSmartFence> fence,
                                     Completion completion) {
  // What the host can inject may take the engine a moment to say: ask off the main thread.
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [service = service_, record, fence = std::move(fence), completion = std::move(completion)]() mutable {
        const int inputs = record.inputDevices & service->desktopInputsAvailable();
        service->requestLocalStream(record.address, kPlayerPort, record, std::nullopt, std::nullopt, inputs,
                                    std::move(fence), [completion = std::move(completion)](std::exception_ptr error) {
                                      if (completion) completion(error);
                                    });
      });
}

ZYLHostRole::InternetIdentity ZYLHostRole::internetIdentity() {
  if (!dependencies_.deviceIdentity) throw smart::ZYLSmartError("tls_identity", false, 0);
  return {dependencies_.deviceIdentity(), service_->hostID()};
}

std::shared_ptr<ZYLSmartHostRoute> ZYLHostRole::registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                                                                 std::shared_ptr<smart::ZYLSmartBroker> broker,
                                                                 const std::string& label) {
  return service_->registerInternet(std::move(session), std::move(broker), label);
}

void ZYLHostRole::internetEvent(const std::shared_ptr<ZYLSmartHostRoute>& route, const Json& event) {
  service_->internetEvent(route, event);
}

void ZYLHostRole::activateInternet(const std::shared_ptr<ZYLSmartHostRoute>& route, const Json& transcript) {
  service_->activateInternet(route, transcript);
}

void ZYLHostRole::closeInternet(const std::shared_ptr<ZYLSmartHostRoute>& route) { service_->closeInternet(route); }

void ZYLHostRole::internetDecision(const std::shared_ptr<ZYLSmartHostRoute>& route, const std::string& request,
                                   bool approve) {
  try {
    service_->decideInternet(route, request, approve);
  } catch (const std::exception&) {
    // The request ended or was decided meanwhile; the dashboard follows the service.
  }
}

void ZYLHostRole::internetStream(const std::shared_ptr<ZYLSmartHostRoute>& route, const std::string& kind,
                                 std::shared_ptr<smart::ZYLSmartByteStream> stream) {
  InternetStreamRoute view;
  view.route = route;
  view.peer = [route] { return route->peer(); };
  view.matches = [route](const DesktopHostPeer& peer) { return route->matches(peer); };
  view.control.access = route->access();
  view.control.peerKey = route->peerKey();
  view.control.presentOnce = [route](const std::string& request) { return route->presentOnce(request); };
  view.control.callBroker = [route](const Json& command) {
    if (!route->broker()) throw smart::ZYLSmartError("broker_unavailable", false, 0);
    return route->broker()->call(command);
  };
  internetStream(std::move(view), kind, std::move(stream));
}

void ZYLHostRole::internetStream(InternetStreamRoute route, const std::string& kind,
                                 std::shared_ptr<smart::ZYLSmartByteStream> stream) {
  if (!stream) return;
  if (kind == "extension") {
    DesktopHostPeer peer;
    try {
      peer = route.peer();
    } catch (const std::exception&) {
      return stream->close();
    }
    if (!route.matches || !route.matches(peer)) return stream->close();
    return service_->acceptInputStream(std::move(stream), peer.fingerprint, peer.address);
  }
  if (kind != "control") return stream->close();

  InternetControlExchange exchange;
  exchange.stream = std::move(stream);
  exchange.route = std::move(route.control);
  exchange.stepBound = dependencies_.controlStepBound;
  exchange.identity = [identity = dependencies_.controlIdentity]() -> const smart::ZYLSmartTLSIdentity& {
    if (!identity) throw smart::ZYLSmartError("tls_identity", false, 0);
    return identity();
  };
  // The service answers on the calling thread; a service already gone
  // fails the exchange, which closes the stream.
  exchange.control = [service = std::weak_ptr(service_), owner = route.route](const Json& request) {
    const auto running = service.lock();
    if (!running) throw smart::ZYLSmartError("request_ended", false, 0);
    return running->internetControl(owner, request);
  };
  // A player may keep its handshake and its line waiting: never on the main thread.
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated,
                               [exchange = std::move(exchange)] { serveInternetControl(exchange); });
}

void ZYLHostRole::checkInternetIntent(const std::shared_ptr<ZYLSmartHostRoute>& route) {
  service_->checkInternetIntent(route);
}

void ZYLHostRole::cancelIntent(const std::string& intent) { service_->cancelIntent(intent); }

void ZYLHostRole::refreshLocalDiscovery() {
  const auto& controller = *controller_;
  if (review_ || controller.review || controller.streaming || controller.benchmarkingTV) return;
  if (controller.findDevices) controller.findDevices();
}

void ZYLHostRole::destinations(std::vector<ZYLHostDestination> found) {
  controller_->updateDestinations(std::move(found));
}

std::shared_ptr<ZYLLocalAccess> ZYLHostRole::localAccess() {
  auto access = service_->localAuthority();
  if (!access) throw smart::ZYLSmartError("local_not_ready", false, 0);
  return access;
}

Json ZYLHostRole::sourceSnapshot() { return service_->currentDesktopSource().snapshot(); }

}  // namespace zyl::host
