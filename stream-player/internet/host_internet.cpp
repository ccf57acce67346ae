// The host half of the coordinator: host sessions and routes of the host
// broker's accesses, and the host's one outgoing stream intent.
#include <utility>

#include "platform/clock.hpp"
#include "platform/secure_random.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/account/internet_error.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/records/json_text.hpp"

namespace zyl::player {

namespace {

using platform::Json;

smart::ZYLSmartError failure(const char* code) { return smart::ZYLSmartError(code, false, 0); }

Json deviceJson(const InternetDevice& device) {
  try {
    return device.json();
  } catch (...) {
    return Json::object();
  }
}

// The first pairing of the host's snapshot that lets `device` stream this host.
const Json* matchingPairing(const Json& snapshot, const InternetDevice& device) {
  const auto pairings = snapshot.find("pairings");
  if (pairings == snapshot.end() || !pairings->is_array()) return nullptr;
  for (const auto& pairing : *pairings)
    if (!pairing.is_object()) return nullptr;
  const auto own = snapshot.find("device_id");
  const bool ownText = own != snapshot.end() && own->is_string();
  for (const auto& pairing : *pairings) {
    const auto* requester = textAt(pairing, "requester_id");
    if (!requester || *requester != device.id) continue;
    const auto target = pairing.find("target_id");
    const bool targetText = target != pairing.end() && target->is_string();
    if (ownText != targetText || (ownText && *own != *target)) continue;
    const auto revoked = pairing.find("revoked_at");
    if (revoked == pairing.end() || !revoked->is_null()) continue;
    const auto enabled = pairing.find("internet_enabled");
    if (enabled == pairing.end() || !enabled->is_boolean() || !enabled->get<bool>()) continue;
    return &pairing;
  }
  return nullptr;
}

// Whether the outgoing intent is still the one with this id.
bool carries(const std::optional<Json>& outgoing, const std::string& intent) {
  const auto* id = outgoing ? textAt(*outgoing, "id") : nullptr;
  return id && *id == intent;
}

}  // namespace

void InternetSessions::beginHostIntent(const InternetDevice& device, const Json& source, int inputs) {
  const auto broker = hostClient->broker;
  const Json* pairing = nullptr;
  const bool ready = (inputs & ~host->availableDesktopInputs()) == 0 && !outgoingIntent && !*busy_.current() &&
                     hostClient->acceptingRequests() && broker &&
                     (pairing = matchingPairing(hostClient->snapshot, device)) != nullptr && textAt(*pairing, "id");
  if (!ready) {
    setDetail(text("pair_details_pending"));
    return;
  }
  const std::string pairingID = *textAt(*pairing, "id");
  const std::string intent = platform::uuidV4Lower();
  outgoingIntent = Json{{"id", intent}, {"source", source}};
  setOutgoingState("pending");
  setDetail("");
  setBusy(true);
  outgoingSetupUntil.reset();
  createIntent(weak_from_this(), hostClient, playerClient, source, intent, pairingID, inputs, broker, device);
}

InternetSessions::Task<> InternetSessions::createIntent(std::weak_ptr<InternetSessions> weak,
                                                        std::shared_ptr<InternetClient> hostClient,
                                                        std::shared_ptr<InternetClient> playerClient, Json source,
                                                        std::string intent, std::string pairing, int inputs,
                                                        std::shared_ptr<smart::ZYLSmartBroker> broker,
                                                        InternetDevice device) {
  bool failed = false;
  try {
    const auto hostAccount = co_await hostClient->account();
    const auto playerAccount = co_await playerClient->account();
    {
      const auto self = weak.lock();
      if (!self) co_return;
      self->engine_.link(*hostAccount, *playerAccount);
      if (self->host->sourceSnapshot() != source) throw failure("source_changed");
    }
    Json body = Json::object();
    body["id"] = intent;
    body["pairing_id"] = pairing;
    body["source"] = source;
    body["input_devices"] = inputs;
    auto creating = hostClient->invoke("POST", "/v1/stream-intents", std::move(body));
    const Json reply = co_await creating;
    if (!reply.is_object()) throw InternetError::response();
    const auto self = weak.lock();
    if (!self) co_return;
    if (!carries(self->outgoingIntent, intent)) {
      // Cancelled while the intent was being created: withdraw it quietly.
      cancelAtBackend(weak, intent, false);
      self->setBusy(false);
      co_return;
    }
    const Json remembered =
        self->brokerCall(*broker, Json{{"op", "intent_remember"}, {"intent", reply}, {"peer", deviceJson(device)}});
    const auto* id = textAt(remembered, "id");
    const auto* pairingID = textAt(remembered, "pairing_id");
    const auto devices = remembered.is_object() ? remembered.find("input_devices") : Json::const_iterator{};
    const bool devicesMatch = remembered.is_object() && devices != remembered.end() && devices->is_number_integer() &&
                              devices->get<long long>() == inputs;
    const Json rememberedSource = remembered.is_object() ? remembered.value("source", Json::object()) : Json();
    if (!id || *id != intent || !pairingID || *pairingID != pairing || !devicesMatch || rememberedSource != source)
      throw InternetError::response();
    self->outgoingIntent = remembered;
    self->hostClient->refresh();
    self->setBusy(false);
    co_return;
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
    failed = true;
  }
  if (!failed) co_return;
  const auto self = weak.lock();
  if (!self) co_return;
  if (carries(self->outgoingIntent, intent)) self->cancelHostIntent();
  self->setDetail(text("smart_internet_failed"));
  self->setBusy(false);
}

void InternetSessions::cancelHostIntent() {
  const auto* id = outgoingIntent ? textAt(*outgoingIntent, "id") : nullptr;
  if (!id) return;
  const std::string intent = *id;
  outgoingIntent.reset();
  setOutgoingState("ended");
  host->cancelIntent(intent);
  if (const auto broker = hostClient->broker) {
    try {
      brokerCall(*broker, Json{{"op", "intent_erase"}, {"id", intent}});
    } catch (...) {
      // The broker may never have remembered it.
    }
  }
  cancelAtBackend(weak_from_this(), intent, true);
}

InternetSessions::Task<> InternetSessions::cancelAtBackend(std::weak_ptr<InternetSessions> weak, std::string intent,
                                                           bool refresh) {
  std::shared_ptr<InternetClient> client;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    client = self->hostClient;
  }
  try {
    auto cancelling = client->invoke("POST", "/v1/stream-intents/" + intent + "/cancel", Json::object());
    co_await cancelling;
  } catch (...) {
    // The local state has already ended; the backend expires the intent.
  }
  if (refresh && weak.lock()) client->refresh();
}

void InternetSessions::superviseOutgoing() {
  if (!outgoingIntent) return;
  const auto* id = textAt(*outgoingIntent, "id");
  const auto source = outgoingIntent->find("source");
  if (!id || source == outgoingIntent->end() || !source->is_object()) return;
  const Json record = *outgoingIntent;
  const std::string intent = *id;
  const Json& invited = record.at("source");

  if (!hostClient->acceptingRequests()) {
    cancelHostIntent();
    return;
  }
  bool sameSource = false;
  try {
    sameSource = host->sourceSnapshot() == invited;
  } catch (...) {
    sameSource = false;
  }
  if (!sameSource) {
    cancelHostIntent();
    return;
  }

  const Json& snapshot = hostClient->snapshot;
  const auto intents = snapshot.is_object() ? snapshot.find("intents") : Json::const_iterator{};
  const Json* entry = nullptr;
  if (snapshot.is_object() && intents != snapshot.end() && intents->is_array()) {
    for (const auto& each : *intents) {
      const auto* eachID = textAt(each, "id");
      if (eachID && *eachID == intent) {
        entry = &each;
        break;
      }
    }
  }
  if (const auto* state = entry ? textAt(*entry, "state") : nullptr) {
    if (*state == "accepted" || *state == "consumed") {
      if (!outgoingSetupUntil) {
        outgoingSetupUntil = platform::monotonicNow() + kSetupWindow;
        setOutgoingState("preparing");
      }
      const auto* access = textAt(*entry, "access_id");
      const auto session = access ? hostSessions.find(*access) : hostSessions.end();
      if (session != hostSessions.end() && engine_.producedFrame(*session->second)) {
        outgoingIntent.reset();
        setOutgoingState("streaming");
      }
    } else if (*state != "pending") {
      cancelHostIntent();
      setDetail(*state == "declined" ? host::ZYLHostRoleText::localizedCopy("The Player declined the request.")
                                     : text("smart_internet_failed"));
    }
  }
  if (outgoingIntent && outgoingSetupUntil && platform::monotonicNow() >= *outgoingSetupUntil) {
    cancelHostIntent();
    setDetail(text("smart_internet_failed"));
  }
  if (outgoingIntent && !outgoingSetupUntil && record.contains("expires_at")) validateOutgoing(record);
}

void InternetSessions::validateOutgoing(const Json& record) {
  const auto* playerID = textAt(record, "player_id");
  const auto devices = hostClient->devices.current();
  const InternetDevice* device = nullptr;
  if (playerID)
    for (const auto& each : *devices)
      if (each.id == *playerID) {
        device = &each;
        break;
      }
  const auto broker = hostClient->broker;
  if (!device || !broker) {
    cancelHostIntent();
    return;
  }
  try {
    brokerCall(*broker, Json{{"op", "intent_validate"}, {"intent", record}, {"peer", deviceJson(*device)}});
  } catch (...) {
    cancelHostIntent();
  }
}

void InternetSessions::hostStarted(const std::string& access, std::shared_ptr<smart::ZYLSmartAttempt> attempt,
                                   const Json& entry, const std::shared_ptr<smart::ZYLSmartBroker>& broker) {
  const auto peer = entry.find("peer");
  const auto* label = peer != entry.end() ? textAt(*peer, "label") : nullptr;
  if (!hostClient->acceptingRequests() || !label || hostSessions.contains(access)) throw failure("internet_peer");
  const std::string peerLabel = *label;
  const std::weak_ptr<InternetSessions> weak = weak_from_this();
  auto onEvent = [weak, access, peerLabel, broker](const Json& event) {
    platform::MainQueue::async([weak, access, peerLabel, broker, event] {
      if (const auto self = weak.lock()) self->hostEvent(access, event, peerLabel, broker);
    });
  };
  auto onStream = [weak, access](const std::string& kind, const std::string&,
                                 std::shared_ptr<smart::ZYLSmartByteStream> stream) {
    platform::MainQueue::async([weak, access, kind, stream] { handOver(weak, access, kind, stream); });
  };
  auto session = engine_.makeSession(std::move(attempt), smart::ZYLSmartOutputs{}, engine_.encoder(),
                                     std::move(onEvent), std::move(onStream));
  hostSessions[access] = std::move(session);
}

void InternetSessions::hostEvent(const std::string& access, const Json& event, const std::string& label,
                                 const std::shared_ptr<smart::ZYLSmartBroker>& broker) {
  const auto* name = textAt(event, "event");
  const auto session = hostSessions.find(access);
  if (name && *name == "ready" && !hostRoutes.contains(access) && session != hostSessions.end()) {
    try {
      if (!hostClient->acceptingRequests()) throw failure("internet_permission");
      hostRoutes[access] = host->registerInternet(session->second, broker, label);
    } catch (...) {
      session->second->close();
      if (broker) endAccess(*broker, access);
      return;
    }
  }
  if (const auto route = hostRoutes.find(access); route != hostRoutes.end()) host->internetEvent(route->second, event);
  if (name && *name == "closed") {
    hostClosed(access);
    if (broker) endAccess(*broker, access);
  }
}

InternetSessions::Task<> InternetSessions::handOver(std::weak_ptr<InternetSessions> weak, std::string access,
                                                    std::string kind, std::shared_ptr<smart::ZYLSmartByteStream> stream) {
  const auto deadline = platform::monotonicNow() + kStreamWait;
  while (true) {
    {
      const auto self = weak.lock();
      if (!self) break;
      if (const auto route = self->hostRoutes.find(access); route != self->hostRoutes.end()) {
        self->host->internetStream(route->second, kind, stream);
        co_return;
      }
    }
    if (platform::monotonicNow() >= deadline) break;
    co_await platform::task::sleepFor(kStreamStep);
  }
  stream->close();
}

void InternetSessions::hostActive(const std::string& access, const Json& transcript) {
  const auto route = hostRoutes.find(access);
  if (route == hostRoutes.end()) throw failure("internet_host_identity");
  host->activateInternet(route->second, transcript);
}

void InternetSessions::hostPairChecked(const std::string& access, const Json& event) {
  const auto route = hostRoutes.find(access);
  const auto* request = textAt(event, "request_id");
  if (route == hostRoutes.end() || !request) return;
  const auto allowed = event.find("allowed");
  const bool approve = allowed != event.end() && allowed->is_boolean() && allowed->get<bool>();
  host->internetDecision(route->second, *request, approve);
}

void InternetSessions::hostClosed(const std::string& access) {
  if (const auto route = hostRoutes.find(access); route != hostRoutes.end()) {
    const auto closing = route->second;
    hostRoutes.erase(route);
    host->closeInternet(closing);
  }
  if (const auto session = hostSessions.find(access); session != hostSessions.end()) {
    const auto closing = session->second;
    hostSessions.erase(session);
    closing->close();
  }
}

}  // namespace zyl::player
