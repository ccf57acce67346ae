// Internet routes: one per accepted internet session that really targets
// this host. The player's desktop commands over a route, stream intents and
// the user's decisions reach the desktop broker as the route's peer; the
// session's media events drive the smart sessions of the route's leases.
#include <exception>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/smart/smart_host_media.hpp"
#include "stream-host/smart/smart_host_route.hpp"

namespace zyl::host {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;

constexpr std::size_t kMostRoutes = 8;

smart::ZYLSmartError smartError(std::string code) { return {std::move(code), false, 0}; }

const std::string* textOf(const Json& document, const char* key) {
  if (!document.is_object()) return nullptr;
  const auto found = document.find(key);
  if (found == document.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace

Json HostService::callBroker(const std::shared_ptr<ZYLSmartHostRoute>& route, const Json& command) const {
  if (options_.system.brokerCall) return options_.system.brokerCall(route->broker(), command);
  if (!route->broker()) throw smartError("broker_unavailable");
  return route->broker()->call(command);
}

std::shared_ptr<ZYLSmartHostRoute> HostService::internetRoute(const std::string& access) const {
  std::lock_guard lock(smartLock_);
  const auto found = internetRoutes_.find(access);
  return found == internetRoutes_.end() ? nullptr : found->second;
}

std::size_t HostService::internetRouteCount() const {
  std::lock_guard lock(smartLock_);
  return internetRoutes_.size();
}

std::vector<DesktopHostLease> HostService::routeLeases(const ZYLSmartHostRoute& route) {
  std::vector<DesktopHostLease> leases;
  for (auto& lease : desktop_->snapshots(true)) {
    if (lease.peer.internet && lease.peer.internet->access == route.access()) leases.push_back(std::move(lease));
  }
  return leases;
}

std::shared_ptr<ZYLSmartHostRoute> HostService::registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                                                                 std::shared_ptr<smart::ZYLSmartBroker> broker,
                                                                 const std::string& label) {
  auto route = std::make_shared<ZYLSmartHostRoute>(std::move(session), std::move(broker), label);
  const Json snapshot = route->session()->attempt()->call(Json{{"op", "snapshot"}});
  const auto config = snapshot.is_object() ? snapshot.find("config") : Json::const_iterator();
  if (!snapshot.is_object() || config == snapshot.end() || !config->is_object()) {
    throw smartError("internet_host_identity");
  }
  const std::string* host = textOf(*config, "host_native_id");
  const std::string* fingerprint = textOf(*config, "host_fingerprint");
  if (host == nullptr || *host != hostID_ || fingerprint == nullptr) throw smartError("internet_host_identity");
  if (*fingerprint != identity().publicKeyHash()) throw smartError("internet_host_identity");
  {
    std::lock_guard lock(smartLock_);
    if (internetRoutes_.size() >= kMostRoutes || internetRoutes_.contains(route->access())) throw smartError("busy");
    internetRoutes_.emplace(route->access(), route);
  }
  return route;
}

void HostService::internetEvent(const std::shared_ptr<ZYLSmartHostRoute>& route, const Json& event) noexcept {
  try {
    const std::string* name = textOf(event, "event");
    if (name == nullptr || !route) return;
    for (const auto& lease : routeLeases(*route)) {
      if (!lease.authorization) continue;
      const std::string& generation = lease.authorization->generation;
      if (*name == "media_ready") {
        if (const auto host = smartHost(generation)) host->media->start();
      } else if (*name == "native_frame") {
        smartSessionStarted();
      } else if (*name == "closed" || *name == "media_ended") {
        desktop_->engineEnded(generation);
      }
    }
  } catch (...) {
    // A broker or session that fails here changes nothing; the next event or the stop cleans up.
  }
}

void HostService::activateInternet(const std::shared_ptr<ZYLSmartHostRoute>& route, const Json& transcript) {
  for (const auto& lease : routeLeases(*route)) {
    if (lease.state != DesktopLeaseState::approved) continue;
    if (desktop_->canStart(lease) && route->matches(lease.peer)) {
      if (const auto runtime = route->session()->runtime()) return runtime->bind(transcript);
    }
    break;
  }
  route->session()->fenceEffects();
  throw smartError("internet_permission");
}

void HostService::closeInternet(const std::shared_ptr<ZYLSmartHostRoute>& route) noexcept {
  if (!route) return;
  try {
    route->session()->fenceEffects();
    for (const auto& lease : routeLeases(*route)) {
      if (lease.authorization) desktop_->engineEnded(lease.authorization->generation);
    }
  } catch (...) {
    // The route is forgotten and its session closed all the same.
  }
  {
    std::lock_guard lock(smartLock_);
    const auto found = internetRoutes_.find(route->access());
    if (found != internetRoutes_.end() && found->second == route) internetRoutes_.erase(found);
  }
  try {
    route->close();
  } catch (...) {
  }
}

void HostService::decideInternet(const std::shared_ptr<ZYLSmartHostRoute>& route, const std::string& request,
                                 bool approve) {
  const DesktopHostPeer peer = route->peer();
  for (const auto& lease : desktop_->snapshots(true)) {
    if (lease.requestID != request || lease.peer != peer || lease.state != DesktopLeaseState::pending) continue;
    // Never more than the player asked for, the access allows and the host can inject now.
    const int inputs = lease.requestedInputs & route->inputDevices() & desktopInputsAvailable();
    return desktop_->decideInternet(request, peer, approve, inputs);
  }
  throw wire::Failure::invalid();
}

HostServiceApi::InternetReply HostService::internetControl(const std::shared_ptr<ZYLSmartHostRoute>& route,
                                                           const Json& request) {
  // Who is asking comes first: nothing is computed for another player.
  if (!route->matches(route->peer())) throw smartError("internet_peer");
  const std::string* receiver = textOf(request, "receiverId");
  if (receiver == nullptr || *receiver != route->peerID()) throw smartError("internet_peer");

  const std::string* command = textOf(request, "command");
  if (command != nullptr && *command == "connectionCapabilities") {
    return {connectionCapabilities(route->peerID(), request, std::nullopt), std::nullopt};
  }
  wire::internetCommand(request, route->rtc(), route->extras());

  bool hostConsent = false;
  const std::string* intent = textOf(request, "streamIntentId");
  if (command != nullptr && *command == "requestSession" && intent != nullptr) {
    const DesktopDisplayGeometry source = currentDesktopSource();
    const std::int64_t inputs = wire::integer(request, "inputDevices", 0, 7);
    const Json answer = callBroker(route, Json{{"op", "intent_authorize"},
                                               {"id", *intent},
                                               {"access", route->access()},
                                               {"source", source.snapshot()},
                                               {"inputs", inputs}});
    const auto granted = answer.is_object() ? answer.find("input_devices") : Json::const_iterator();
    if (!answer.is_object() || granted == answer.end() || !granted->is_number_integer() ||
        granted->get<std::int64_t>() != inputs) {
      throw smartError("scope_denied");
    }
    route->bindIntent(*intent, wire::id(request, "clientRequestId"));
    const std::string* state = textOf(answer, "state");
    hostConsent = state != nullptr && *state == "consumed";
  }

  const DesktopHostPeer peer = route->peer();
  InternetReply result{desktop_->handle(request, peer, hostConsent, 0), std::nullopt};
  const std::string* requestID = textOf(result.reply, "requestId");
  if (requestID == nullptr) return result;
  for (auto& lease : desktop_->snapshots(false)) {
    if (lease.peer == peer && lease.requestID == *requestID && lease.state == DesktopLeaseState::pending) {
      result.pending = std::move(lease);
      break;
    }
  }
  return result;
}

void HostService::checkInternetIntent(const std::shared_ptr<ZYLSmartHostRoute>& route) noexcept {
  try {
    const std::string intent = route ? route->intent() : std::string();
    if (intent.empty()) return;
    for (const auto& lease : routeLeases(*route)) {
      if (lease.state != DesktopLeaseState::pending) continue;
      try {
        const Json answer = callBroker(route, Json{{"op", "intent_authorize"},
                                                   {"id", intent},
                                                   {"access", route->access()},
                                                   {"source", lease.geometry.snapshot()},
                                                   {"inputs", lease.requestedInputs}});
        const std::string* state = textOf(answer, "state");
        if (state == nullptr || *state != "consumed") continue;
        desktop_->decideInternet(lease.requestID, lease.peer, true, std::nullopt);
      } catch (...) {
        try {
          desktop_->decideInternet(lease.requestID, lease.peer, false, std::nullopt);
        } catch (...) {
          // Already decided or gone: nothing left to deny.
        }
      }
    }
  } catch (...) {
    // The broker's snapshot failed: the requests stay as they are.
  }
}

}  // namespace zyl::host
