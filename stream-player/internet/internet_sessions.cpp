/*
 * Runs a repeating main-queue pass that asks each client's broker for support and events, routes
 * every well-formed event to the host or player half, then supervises intents and recomputes which
 * clients are active. Status setters publish a value first and then move one shared change
 * counter, so observers watch a single signal and read the values themselves. Activation is a
 * separate task that awaits both accounts and registers the device, guarded by the busy flag.
 * Tasks and client callbacks hold the coordinator weakly and lock it for short stretches, which
 * lets it be destroyed while they wait. Sessions are torn down when a client is invalidated or the
 * coordinator is closed.
 */
#include "stream-player/internet/internet_sessions.hpp"

#include <string_view>
#include <system_error>
#include <utility>

#include "platform/host_name.hpp"
#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/smart/smart_video_backend.hpp"
#include "stream-player/account/internet_error.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/records/internet_copy.hpp"
#include "stream-player/records/json_text.hpp"
#include "stream-player/session/desktop_session_context.hpp"

namespace zyl::player {

namespace {

constexpr std::string_view kLogCategory = "internet";

// The activation failure's log line: never a token, body or code text beyond the error's word.
std::string activationLine(const std::string& stage, std::exception_ptr failure) {
  // Rethrowing is how the concrete type behind the exception pointer is recovered. For example,
  // stage "registration" with a system error of value 5 gives "ZYL Internet activation failed at
  // registration (5)".
  try {
    std::rethrow_exception(failure);
  } catch (const smart::ZYLSmartError& error) {
    return "ZYL Internet activation failed at " + stage + " (" + error.code() + " " + std::to_string(error.status()) +
           ")";
  } catch (const core::ZYLSecurityError& error) {
    // Of the security errors, the keychain case prints its status; the others print the number of
    // their kind.
    if (error.kind() == core::ZYLSecurityError::Case::keychain)
      return "ZYL Internet activation failed at " + stage + " (Keychain " + std::to_string(error.status()) + ")";
    return "ZYL Internet activation failed at " + stage + " (" + std::to_string(static_cast<int>(error.kind())) + ")";
  } catch (const std::system_error& error) {
    return "ZYL Internet activation failed at " + stage + " (" + std::to_string(error.code().value()) + ")";
  } catch (const InternetError& error) {
    return "ZYL Internet activation failed at " + stage + " (" + std::to_string(static_cast<int>(error.kind())) +
           ")";
  } catch (...) {
    return "ZYL Internet activation failed at " + stage + " (0)";
  }
}

}  // namespace

// Binds each hook to the real engine with a thin forwarding lambda. The hooks run on whichever
// thread calls them, so the blocking identity open must be called off the main queue.
InternetSessionsEngine InternetSessionsEngine::real() {
  InternetSessionsEngine engine;
  engine.brokerCall = [](Broker& broker, const Json& command) { return broker.call(command); };
  engine.attempt = [](Broker& broker, const std::string& access) { return broker.attempt(access); };
  engine.makeSession = [](std::shared_ptr<smart::ZYLSmartAttempt> attempt, smart::ZYLSmartOutputs outputs,
                          smart::ZYLSmartSession::MakeEncoder makeEncoder, smart::ZYLSmartSession::EventHandler event,
                          smart::ZYLSmartSession::StreamHandler stream) {
    return smart::ZYLSmartInternetSession::create(std::move(attempt), std::move(outputs), std::move(makeEncoder),
                                                  std::move(event), std::move(stream));
  };
  engine.producedFrame = [](const smart::ZYLSmartInternetSession& session) {
    const auto runtime = session.runtime();
    // A session whose runtime does not exist yet counts as having produced no frame.
    return runtime && runtime->hasProducedFrame();
  };
  engine.encoder = [] { return host::ZYLSmartVideoBackend::factory(); };
  engine.activate = [](std::shared_ptr<smart::ZYLSmartAccount> host, std::shared_ptr<smart::ZYLSmartAccount> player,
                       std::string label, smart::ZYLSmartAccount::Completion completion) {
    smart::ZYLSmartAccount::activate(std::move(host), std::move(player), std::move(label), std::move(completion));
  };
  engine.link = [](const smart::ZYLSmartAccount& host, const smart::ZYLSmartAccount& player) {
    smart::ZYLSmartAccount::link(host, player);
  };
  engine.hostName = [] { return platform::localizedHostName(); };
  engine.brokerPerform = [](Broker& broker, Json command, Broker::Completion completion) {
    broker.perform(std::move(command), std::move(completion));
  };
  engine.checked = [](const Json& command) { return smart::ZYLSmartJSON::checked(command); };
  engine.openPlayerIdentity = [](platform::UserDefaults defaults) {
    return PlayerIdentity{std::make_shared<core::ZYLDeviceIdentity>(PlayerPeerConnection::kPlayerNamespace),
                          core::ZYLTrustStore::create(std::string(PlayerPeerConnection::kPlayerNamespace)),
                          PlayerPeerConnection::localDeviceID(defaults)};
  };
  return engine;
}

// Builds the coordinator in two steps, because weak pointers to it exist only once a shared
// pointer owns it. The callbacks and the pump therefore cannot be set up in the constructor.
std::shared_ptr<InternetSessions> InternetSessions::create(std::shared_ptr<InternetHost> host,
                                                           std::shared_ptr<PlayerWorkspace> player,
                                                           std::shared_ptr<InternetClient> hostClient,
                                                           std::shared_ptr<InternetClient> playerClient,
                                                           InternetSessionsEngine engine) {
  auto made = std::make_shared<InternetSessions>(Private{}, std::move(host), std::move(player), std::move(hostClient),
                                                 std::move(playerClient), std::move(engine));
  const std::weak_ptr<InternetSessions> weak = made;
  // The capture is weak because the coordinator owns the clients: a strong one would form a cycle,
  // coordinator to client to handler and back, and none of them would be freed.
  made->hostClient->invalidated = [weak] {
    if (const auto self = weak.lock()) self->invalidateHost();
  };
  made->playerClient->invalidated = [weak] {
    if (const auto self = weak.lock()) self->invalidatePlayer();
  };
  made->task_ = pump(weak);
  // The identity serves player sessions, so without a workspace it is not opened and
  // playerIdentitySettled() stays false.
  if (made->player) openIdentity(weak);
  return made;
}

InternetSessions::InternetSessions(Private, std::shared_ptr<InternetHost> host_, std::shared_ptr<PlayerWorkspace> player_,
                                   std::shared_ptr<InternetClient> hostClient_,
                                   std::shared_ptr<InternetClient> playerClient_, InternetSessionsEngine engine)
    : host(std::move(host_)),
      player(std::move(player_)),
      hostClient(std::move(hostClient_)),
      playerClient(std::move(playerClient_)),
      engine_(std::move(engine)) {}

// After close() `task_` is already empty and there is nothing left to cancel.
InternetSessions::~InternetSessions() {
  if (task_) task_->cancel();
}

// The inner braces matter: they drop the strong reference before the sleep, so the coordinator can
// be destroyed between ticks and the loop then ends. The interval is slept after each tick, so the
// real period is 20 ms plus the time the tick took.
InternetSessions::Task<> InternetSessions::pump(std::weak_ptr<InternetSessions> weak) {
  while (true) {
    {
      const auto self = weak.lock();
      if (!self) co_return;
      self->tick();
    }
    co_await platform::task::sleepFor(kPumpInterval);
  }
}

std::string InternetSessions::text(const std::string& key) {
  return InternetCopy::text(key, !host::ZYLHostRoleText::usesIndonesian());
}

// An unchanged value returns early, so repeated calls do not wake observers. The value is
// published before announce(), so an observer that reacts to the counter reads the new state.
void InternetSessions::setBusy(bool value) {
  if (*busy_.current() == value) return;
  busy_.publish(std::make_shared<const bool>(value));
  announce();
}

void InternetSessions::setDetail(std::string value) {
  if (*detail_.current() == value) return;
  detail_.publish(std::make_shared<const std::string>(std::move(value)));
  announce();
}

// Observers receive no value, just the signal that something moved, and read the published fields
// they need.
platform::Published<std::uint64_t>::Subscription InternetSessions::observeChanges(std::function<void()> observer) {
  return changes_.observe([](std::function<void()> task) { platform::MainQueue::async(std::move(task)); },
                          [observer = std::move(observer)](const auto&) { observer(); });
}

// The number itself carries no meaning; adding one makes each announcement differ from the last,
// for example 4 and then 5.
void InternetSessions::announce() { changes_.publish(std::make_shared<const std::uint64_t>(*changes_.current() + 1)); }

void InternetSessions::setOutgoingState(std::string value) {
  if (*outgoingState_.current() == value) return;
  outgoingState_.publish(std::make_shared<const std::string>(std::move(value)));
  announce();
}

platform::Json InternetSessions::brokerCall(smart::ZYLSmartBroker& broker, const Json& command) const {
  return engine_.brokerCall(broker, command);
}

void InternetSessions::endAccess(smart::ZYLSmartBroker& broker, const std::string& access) const {
  try {
    brokerCall(broker, Json{{"op", "end"}, {"access", access}});
  } catch (...) {
    // The access may already be gone at the broker.
  }
}

// The order matters: broker events are handled first, then routes and intents are checked, and
// activity comes last so that it reflects the sessions as the earlier steps left them.
void InternetSessions::tick() {
  // Both clients stay alive for the tick: a handler may drop sessions.
  const auto keep = shared_from_this();
  pumpClient(*hostClient);
  pumpClient(*playerClient);
  // Copied: a check may close a route through the host.
  const auto routes = hostRoutes;
  for (const auto& [access, route] : routes) host->checkInternetIntent(route);
  processIntents();
  updateActivity();
}

// Polls one client. The broker is held in a local pointer, so it survives the loop even if a
// handler makes the client drop it.
void InternetSessions::pumpClient(InternetClient& client) {
  const auto broker = client.broker;
  if (!broker) return;
  bool supported = false;
  try {
    const Json value = brokerCall(*broker, Json{{"op", "supported"}});
    supported = value.is_boolean() && value.get<bool>();
  } catch (...) {
    // A throwing call counts as unsupported, as does a reply that is not a boolean.
    supported = false;
  }
  // The client is told on a change, not on every 20 ms pass.
  if (*client.supported.current() != supported) client.takeSupported(supported);

  Json events;
  try {
    events = brokerCall(*broker, Json{{"op", "events"}});
  } catch (...) {
    return;
  }
  if (!events.is_array()) return;
  // The whole batch is checked before anything is dispatched: one entry that is not an object
  // discards all of it, so no batch is half handled for that reason.
  for (const auto& entry : events)
    if (!entry.is_object()) return;
  for (const auto& entry : events) {
    const std::string* access = textAt(entry, "access");
    const auto event = entry.find("event");
    // An entry without an access or a named event is skipped alone, and the rest of the batch goes
    // on. dispatch() relies on this check when it reads the event name without testing it.
    if (!access || event == entry.end() || !textAt(*event, "event")) continue;
    const std::string id = *access;
    // An exception ends the access it came from and does not reach the pump, so later entries and
    // later ticks still run.
    try {
      dispatch(client, id, entry);
    } catch (...) {
      failEntry(*broker, id);
    }
  }
}

// Routes one event by name and by the client's role. Names not listed here are ignored, as are
// known events with a missing or malformed payload; an exception passes to pumpClient(), which
// ends the access.
void InternetSessions::dispatch(InternetClient& client, const std::string& access, const Json& entry) {
  const Json& event = entry.at("event");
  const std::string& name = event.at("event").get_ref<const std::string&>();
  const bool forHost = client.role == InternetRole::host;
  if (name == "started") {
    // Throws when the broker no longer knows the access, and the entry then takes the failure
    // path.
    auto attempt = engine_.attempt(*client.broker, access);
    if (forHost) {
      hostStarted(access, std::move(attempt), entry, client.broker);
    } else {
      playerStarted(access, std::move(attempt), entry);
    }
  } else if (name == "binding_offer") {
    const auto descriptor = event.find("descriptor");
    if (forHost || descriptor == event.end() || !descriptor->is_object()) return;
    playerBindingOffer(access, *descriptor);
  } else if (name == "active") {
    const auto transcript = event.find("transcript");
    if (transcript == event.end() || !transcript->is_object()) return;
    if (forHost) {
      hostActive(access, *transcript);
    } else {
      playerActive(access, *transcript);
    }
  } else if (name == "pair_checked") {
    if (forHost) hostPairChecked(access, event);
  } else if (name == "closed") {
    // A close is reported to both halves whatever the client's role.
    hostClosed(access);
    if (player) player->desktop->internetEnded(access);
  }
}

// The message is set first; endAccess() swallows its own failure, so the pump continues either
// way.
void InternetSessions::failEntry(smart::ZYLSmartBroker& broker, const std::string& access) {
  setDetail(text("smart_internet_failed"));
  endAccess(broker, access);
}

void InternetSessions::processIntents() {
  superviseOutgoing();
  processPlayerIntents();
}

// The host counts as active while it has a session, the player as soon as one desktop record
// carries an internet session. Without a workspace the player's flag is false.
void InternetSessions::updateActivity() {
  hostClient->activity = !hostSessions.empty();
  bool playing = false;
  if (player) {
    for (const auto& id : player->desktop->ids()) {
      const auto record = player->desktop->context(id);
      if (record && record->internet) {
        playing = true;
        break;
      }
    }
  }
  playerClient->activity = playing;
}

// The busy flag is raised before the task starts, so a second call in the meantime returns at
// once.
void InternetSessions::activate() {
  if (*busy_.current()) return;
  setBusy(true);
  setDetail(text("activating"));
  activation(weak_from_this(), hostClient, playerClient);
}

// `stage` is moved on before each step, so the log names the step that failed: an exception while
// awaiting the second account is logged with "Player account".
InternetSessions::Task<> InternetSessions::activation(std::weak_ptr<InternetSessions> weak,
                                                      std::shared_ptr<InternetClient> hostClient,
                                                      std::shared_ptr<InternetClient> playerClient) {
  std::string stage = "Host account";
  std::exception_ptr failure;
  try {
    const auto hostAccount = co_await hostClient->account();
    stage = "Player account";
    const auto playerAccount = co_await playerClient->account();
    stage = "registration";
    std::string label;
    platform::OneShot<std::exception_ptr> answered;
    {
      const auto self = weak.lock();
      if (!self) co_return;
      // The hook may be unset and the system may have no name; both cases end in the fallback
      // label, so an empty label is not registered.
      label = self->engine_.hostName ? self->engine_.hostName() : std::string();
      if (label.empty()) label = kFallbackLabel;
      // The engine completes on its worker; the answer waits for the main queue.
      self->engine_.activate(hostAccount, playerAccount, label, [answered](std::exception_ptr error, const Json&) {
        platform::MainQueue::async([answered, error]() mutable { answered.give(error); });
      });
    }
    // The engine reports failure as a value. Rethrowing it here sends it through the same handlers
    // as a failed account call.
    if (const auto error = co_await answered) std::rethrow_exception(error);
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  const auto self = weak.lock();
  if (!self) co_return;
  if (failure) {
    platform::log::error(kLogCategory, activationLine(stage, failure));
    self->setDetail(text("partial"));
  } else {
    // Both clients are refreshed only after a successful registration.
    self->hostClient->refresh();
    self->playerClient->refresh();
    self->setDetail(text("activated"));
  }
  // Busy drops last, when `detail` already holds the result.
  self->setBusy(false);
}

// Both maps are emptied before anything is closed, so code that runs during a close and looks at
// them finds no stale entries and cannot disturb the loops. Routes are closed before sessions.
void InternetSessions::invalidateHost() {
  const auto routes = std::exchange(hostRoutes, {});
  for (const auto& [access, route] : routes) host->closeInternet(route);
  const auto sessions = std::exchange(hostSessions, {});
  for (const auto& [access, session] : sessions) session->close();
}

// Pending media requests are forgotten even without a workspace. Each session is fenced before it
// is closed, so its effects are already cut off while it shuts down.
void InternetSessions::invalidatePlayer() {
  requestedMedia.clear();
  if (!player) return;
  for (const auto& id : player->desktop->ids()) {
    const auto record = player->desktop->context(id);
    if (!record || !record->internet) continue;
    record->internet->fenceEffects();
    record->internet->close();
  }
}

// Each step leaves its field empty, which makes a second call find nothing to do. The pump stops
// first so that no further tick is scheduled during the teardown, and `panel` is cleared before
// its window closes.
void InternetSessions::close() {
  if (task_) {
    task_->cancel();
    task_.reset();
  }
  if (const auto open = std::exchange(panel, nullptr)) open->close();
  invalidateHost();
  invalidatePlayer();
}

// nullopt covers both no incoming intent and an intent without a text id.
std::optional<std::string> InternetSessions::incomingIntentID() const {
  if (!incomingIntent) return std::nullopt;
  if (const auto* id = textAt(*incomingIntent, "id")) return *id;
  return std::nullopt;
}

// The pairing is asked of each attempt afresh, not remembered here. One attempt that throws is
// left out without hiding the others.
std::vector<InternetSessions::Session> InternetSessions::hostSessionsForPair(const std::string& pairingID) const {
  std::vector<Session> found;
  for (const auto& [access, session] : hostSessions) {
    try {
      const Json snapshot = session->attempt()->call(Json{{"op", "snapshot"}});
      const auto* pairing = textAt(snapshot, "pairing_id");
      // `pairing` points into `snapshot`, so the comparison has to happen while that value is
      // alive.
      if (pairing && *pairing == pairingID) found.push_back(session);
    } catch (...) {
      // A closed attempt reports no pairing.
    }
  }
  return found;
}

// Fences without closing: the sessions stay in their maps and on the desktop, unlike in
// invalidateHost() and invalidatePlayer(). Other pairings are left untouched, and a missing
// workspace limits the call to the host's sessions.
void InternetSessions::fencePair(const std::string& pairingID) {
  for (const auto& session : hostSessionsForPair(pairingID)) session->fenceEffects();
  if (!player) return;
  for (const auto& key : player->desktop->ids()) {
    const auto context = player->desktop->context(key);
    if (!context || !context->internet) continue;
    try {
      const Json snapshot = context->internet->attempt()->call(Json{{"op", "snapshot"}});
      const auto* pairing = textAt(snapshot, "pairing_id");
      if (pairing && *pairing == pairingID) context->internet->fenceEffects();
    } catch (...) {
      // A closed attempt names no pairing.
    }
  }
}

}  // namespace zyl::player
