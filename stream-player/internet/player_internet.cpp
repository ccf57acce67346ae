// The player half of the coordinator: connecting to a paired host through
// the player's broker, the broker's events of those accesses turned into
// the player's internet desktop sessions, and the incoming stream intents
// of the player's account (taken up, answered, connected).
#include <algorithm>
#include <utility>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-player/account/internet_error.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/records/json_text.hpp"
#include "stream-player/session/desktop_session_context.hpp"

namespace zyl::player {

namespace {

using platform::Json;

// The prefix plus the peer's device id is the session key, so "internet:" and "abc" give
// "internet:abc". One peer therefore maps to one key, which is how connect finds a session that is
// already there.
constexpr std::string_view kSessionPrefix = "internet:";

smart::ZYLSmartError failure(const char* code) { return smart::ZYLSmartError(code, false, 0); }

// An exception from json() becomes an empty object, so building a command never fails here; the
// engine is then the one to judge a peer of {}.
Json deviceJson(const InternetDevice& device) {
  try {
    return device.json();
  } catch (...) {
    return Json::object();
  }
}

// The mask under "input_devices"; out of range (so refused) when it is not an integer.
int inputsOf(const Json& intent) {
  // find is called on an object alone; the other arm merely gives the expression a value, and the
  // next test returns before that iterator is used.
  const auto found = intent.is_object() ? intent.find("input_devices") : intent.end();
  if (!intent.is_object() || found == intent.end() || !found->is_number_integer()) return -1;
  const auto value = found->get<long long>();
  // The value is range-checked as a long long before it is narrowed, so a huge number cannot wrap
  // into range. 5 stays 5, while 8 and -2 both become -1, which connect refuses.
  return value < 0 || value > 7 ? -1 : static_cast<int>(value);
}

// The first intent of `intents` whose "id" is `id`.
const Json* intentWithID(const Json& intents, const std::string& id) {
  // The result points into `intents`, so it is valid just as long as that list is neither changed
  // nor destroyed. Entries without a textual id are passed over.
  for (const auto& each : intents) {
    const auto* eachID = textAt(each, "id");
    if (eachID && *eachID == id) return &each;
  }
  return nullptr;
}

// The reply to an accepted answer stands for exactly the intent that was answered.
bool acceptedAsAsked(const Json& reply, const Json& intent, const std::string& id) {
  const auto* replyID = textAt(reply, "id");
  const auto* state = textAt(reply, "state");
  if (!replyID || *replyID != id || !state || *state != "accepted") return false;
  // A source missing on one side counts as an empty object, so absent and {} compare equal.
  if (reply.value("source", Json::object()) != intent.value("source", Json::object())) return false;
  const auto asked = intent.find("input_devices");
  const auto given = reply.find("input_devices");
  // A mask absent from both sides agrees; a mask on one side alone is a mismatch.
  if (asked == intent.end() || given == reply.end()) return asked == intent.end() && given == reply.end();
  // Both masks have to be integers as well as equal: 5 and 5 pass, 5 and 7 fail, and so do two
  // equal strings.
  return asked->is_number_integer() && given->is_number_integer() && *asked == *given;
}

}  // namespace

// Returns a copy, so callers may keep the device after the list has been replaced.
std::optional<InternetDevice> InternetSessions::playerDevice(const std::string& id) const {
  const auto devices = playerClient->devices.current();
  const auto found =
      std::find_if(devices->begin(), devices->end(), [&id](const InternetDevice& device) { return device.id == id; });
  if (found == devices->end()) return std::nullopt;
  return *found;
}

// Nothing but a JSON true counts as ready. A number, a string, or an exception from the engine all
// read as not ready, so connect needs no handler of its own.
bool InternetSessions::peerReady(const InternetDevice& device) const {
  try {
    const Json ready = engine_.checked(Json{{"op", "peer_ready"}, {"role", "player"}, {"peer", deviceJson(device)}});
    return ready.is_boolean() && ready.get<bool>();
  } catch (...) {
    return false;
  }
}

// Starts one access to a paired host. The wanted media is filed in requestedMedia under the device
// id, the command goes to the broker, and playerStarted later picks the media up to open the
// desktop session.
void InternetSessions::connect(const std::string& id, std::optional<PlayerStreamingPreferences> quality, int inputs,
                               std::optional<Json> intent, std::optional<Json> expectedPair) {
  const auto broker = playerClient->broker;
  const auto device = playerDevice(id);
  // The order of the tests matters: `player` is checked before later code uses it, and `device`
  // before it is dereferenced for peerReady, which asks the engine and so comes last. Whichever
  // test fails, the user sees the same text and no state but the detail changes.
  const bool ready = inputs >= 0 && inputs <= 7 && !*busy_.current() && player &&
                     playerClient->fresh(platform::uptimeSeconds()) && *playerClient->supported.current() && broker &&
                     device && peerReady(*device);
  if (!ready) {
    setDetail(text("transport"));
    return;
  }
  const std::string key = std::string(kSessionPrefix) + id;
  // An active session is brought up again and one still being set up is left alone. In both cases
  // no second request is made for this peer.
  if (const auto existing = player->desktop->context(key)) {
    if (existing->active) player->openSession(key);
    return;
  }
  // "extras" depends on whether there is any input at all, not on which: masks 1 and 7 both send
  // 4, mask 0 sends 0.
  Json command{{"op", "connect"}, {"peer", deviceJson(*device)}, {"extras", inputs != 0 ? 4 : 0}};
  if (intent) command["intent"] = *intent;
  if (expectedPair) command["expected_pair"] = *expectedPair;
  // Filed before the request goes out, because playerStarted throws when it finds no entry for the
  // device. The intent is moved here, so it has to be copied into the command first.
  requestedMedia[id] = RequestedMedia{quality ? *quality : player->preferences.current()->streaming, inputs,
                                      std::move(intent)};
  // Stays set until requestAccess has its answer; meanwhile connect and takeUpIntent turn new work
  // away.
  setBusy(true);
  requestAccess(weak_from_this(), broker, std::move(command), id);
}

// Holds the coordinator weakly across the wait, so a pending request does not keep it alive. All
// arguments are taken by value because the coroutine outlives the call that started it.
InternetSessions::Task<> InternetSessions::requestAccess(std::weak_ptr<InternetSessions> weak,
                                                         std::shared_ptr<smart::ZYLSmartBroker> broker, Json command,
                                                         std::string id) {
  platform::OneShot<std::exception_ptr> answered;
  {
    // This strong reference ends with the block, before the coroutine suspends.
    const auto self = weak.lock();
    if (!self) co_return;
    // The engine answers on the broker's queue; the answer waits for the main queue.
    self->engine_.brokerPerform(*broker, std::move(command), [answered](std::exception_ptr error, const Json&) {
      platform::MainQueue::async([answered, error]() mutable { answered.give(error); });
    });
  }
  std::exception_ptr error;
  try {
    // A cancelled wait leaves without touching the coordinator, whose state may be going away.
    error = co_await answered;
  } catch (const platform::CancellationError&) {
    co_return;
  }
  const auto self = weak.lock();
  if (!self) co_return;
  // After a failure the filed media is dropped, so a later start for this device cannot be matched
  // to a dead request. After success it is left for playerStarted to consume.
  if (error) {
    self->requestedMedia.erase(id);
    self->setDetail(text("smart_internet_failed"));
  }
  self->setBusy(false);
}

// Acts on the intent currently held as incoming and on no other: an answer for an intent that has
// lapsed or been replaced is ignored without a message.
void InternetSessions::decideIntent(const Json& intent, const InternetDevice& peer, bool accept,
                                    PlayerStreamingPreferences quality) {
  const auto* id = textAt(intent, "id");
  const auto current = incomingIntentID();
  if (intent.empty() || !id || !current || *current != *id) return;
  setBusy(true);
  decision(weak_from_this(), intent, peer, accept, std::move(quality));
}

// Checks the intent, posts the decision, and for an accepted one checks the reply and connects.
// The coordinator is locked anew after the waits, since it may have ended during any of them.
InternetSessions::Task<> InternetSessions::decision(std::weak_ptr<InternetSessions> weak, Json intent,
                                                    InternetDevice peer, bool accept,
                                                    PlayerStreamingPreferences quality) {
  // Dereferenced without a test because decideIntent has already made sure that the id is there.
  const std::string id = *textAt(intent, "id");
  std::shared_ptr<InternetClient> hostClient;
  std::shared_ptr<InternetClient> playerClient;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    hostClient = self->hostClient;
    playerClient = self->playerClient;
  }
  try {
    const auto hostAccount = co_await hostClient->account();
    const auto playerAccount = co_await playerClient->account();
    bool answer = false;
    {
      const auto self = weak.lock();
      if (!self) co_return;
      self->engine_.link(*hostAccount, *playerAccount);
      const auto broker = playerClient->broker;
      if (!broker) throw InternetError::response();
      // A throw here skips the post and goes to the common failure path, for a decline as much as
      // for an acceptance.
      self->brokerCall(*broker, Json{{"op", "intent_validate"}, {"intent", intent}, {"peer", deviceJson(peer)}});
      // Never while another session runs or the application quits.
      answer = accept && self->player && self->player->desktop->count() == 0 && !*self->player->quitting.current();
    }
    // What is sent is `answer`, not `accept`. With accept true but one session open, the service
    // is told false and the code below takes the declined path.
    auto answering =
        playerClient->invoke("POST", "/v1/stream-intents/" + id + "/decision", Json{{"accept", answer}});
    const Json reply = co_await answering;
    if (!reply.is_object()) throw InternetError::response();
    const auto self = weak.lock();
    if (!self) co_return;
    // The held intent may have been dropped or replaced while the reply was on its way; the reply
    // is then treated as a failure and nothing is connected.
    const auto current = self->incomingIntentID();
    if (!current || *current != id) throw InternetError::response();
    // Cleared before the announcement, so that listeners already find no incoming intent.
    self->incomingIntent.reset();
    self->announce();
    if (!answer) {
      playerClient->refresh();
      self->setBusy(false);
      co_return;
    }
    const auto broker = playerClient->broker;
    if (!broker) throw InternetError::response();
    // The reply is validated against the intent that was answered; acceptedAsAsked then compares
    // id, state, source and mask.
    self->brokerCall(*broker, Json{{"op", "intent_validate"},
                                   {"intent", reply},
                                   {"expected", intent},
                                   {"peer", deviceJson(peer)}});
    if (!acceptedAsAsked(reply, intent, id)) throw InternetError::response();
    // Has to come before connect, which refuses to start while busy.
    self->setBusy(false);
    self->connect(peer.id, std::move(quality), inputsOf(reply), reply, std::nullopt);
    playerClient->refresh();
    co_return;
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
  }
  // Reached from the catch-all alone, as the paths through the try block that do not throw end in
  // co_return.
  const auto self = weak.lock();
  if (!self) co_return;
  self->incomingIntent.reset();
  self->setDetail(text("smart_internet_failed"));
  self->setBusy(false);
}

// Opens the player's identity away from the main queue and keeps either the result or the
// exception for playerStarted.
InternetSessions::Task<> InternetSessions::openIdentity(std::weak_ptr<InternetSessions> weak) {
  std::optional<platform::UserDefaults> defaults;
  std::function<InternetSessionsEngine::PlayerIdentity(platform::UserDefaults)> open;
  {
    const auto self = weak.lock();
    if (!self || !self->player) co_return;
    defaults = self->player->defaults;
    open = self->engine_.openPlayerIdentity;
  }
  // The closure owns copies of the function and the defaults, so the work off the main queue never
  // reaches into the coordinator.
  auto opening = [open, defaults = *defaults] { return open(defaults); };
  try {
    auto opened = co_await platform::task::offMain(opening);
    if (const auto self = weak.lock()) self->playerIdentity_ = std::move(opened);
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
    // Kept rather than shown: it surfaces when a session needs the identity and playerStarted
    // rethrows it.
    if (const auto self = weak.lock()) self->playerIdentityFailure_ = std::current_exception();
  }
}

// Turns a started access into a desktop session. Each missing piece is reported by throwing.
void InternetSessions::playerStarted(const std::string&, std::shared_ptr<smart::ZYLSmartAttempt> attempt,
                                     const Json& entry) {
  const auto peer = entry.find("peer");
  if (peer == entry.end() || !peer->is_object()) throw failure("internet_peer");
  const InternetDevice device = InternetDevice::decode(Json::parse(peer->dump()));
  const auto waiting = requestedMedia.find(device.id);
  // No entry means that nobody is waiting for this device, for instance because requestAccess
  // removed it after an error.
  if (waiting == requestedMedia.end()) throw failure("internet_request_cancelled");
  // Moved out before the erase, which destroys the entry. From here on the request is used up,
  // even if a check below throws.
  const RequestedMedia media = std::move(waiting->second);
  requestedMedia.erase(waiting);
  if (!player) throw failure("internet_request_cancelled");
  // Opened off the main queue when the coordinator started; not yet (or
  // never) open fails as a failed open would.
  if (playerIdentityFailure_) std::rethrow_exception(playerIdentityFailure_);
  if (!playerIdentity_) throw failure("internet_player_identity");
  player->desktop->requestInternet(device, std::move(attempt), playerClient->broker, playerClient,
                                   playerIdentity_->identity, playerIdentity_->store, playerIdentity_->localID,
                                   media.preferences, media.inputs, media.intent);
}

void InternetSessions::playerBindingOffer(const std::string& access, const Json& descriptor) {
  if (!player) return;
  auto binding = player->desktop->offerInternet(access, descriptor);
  awaitBinding(weak_from_this(), playerClient->broker, access, std::move(binding));
}

InternetSessions::Task<> InternetSessions::awaitBinding(std::weak_ptr<InternetSessions> weak,
                                                        std::shared_ptr<smart::ZYLSmartBroker> broker,
                                                        std::string access, Task<> binding) {
  // Success needs no further step. The handler is left empty because C++ does not allow co_await
  // inside one, and the stop check that follows has to be awaited.
  try {
    co_await binding;
    co_return;
  } catch (...) {
  }
  // The coordinator's own end is no failure of the access.
  if (co_await platform::task::stopRequested()) co_return;
  const auto self = weak.lock();
  if (!self || !broker) co_return;
  self->failEntry(*broker, access);
}

void InternetSessions::playerActive(const std::string& access, const Json& transcript) {
  if (!player) throw failure("internet_permission");
  // A transcript arriving after the coordinator's task has ended or been cancelled counts as a
  // cancellation, not as a permission failure.
  if (!task_ || task_->cancelled()) throw platform::CancellationError();
  player->desktop->bindInternet(access, transcript);
}

// One pass over the account's intents: sessions whose intent has ended are withdrawn, then the
// held intent is checked again or, if there is none, a new one is taken up. A stale snapshot or a
// list above the limit is ignored whole, not cut short.
void InternetSessions::processPlayerIntents() {
  const Json& snapshot = playerClient->snapshot;
  const auto intents = snapshot.is_object() ? snapshot.find("intents") : snapshot.end();
  if (!player || !snapshot.is_object() || intents == snapshot.end() || !intents->is_array() ||
      intents->size() > kIntentLimit || !playerClient->broker || !playerClient->fresh(platform::uptimeSeconds()))
    return;
  // One malformed entry rejects the entire list, so the steps below can rely on objects.
  for (const auto& each : *intents)
    if (!each.is_object()) return;
  // Copied: the snapshot may be replaced by what these calls start.
  const Json list = *intents;
  withdrawStaleSessions(list);
  if (incomingIntent) {
    revalidateIncoming(list);
    return;
  }
  takeUpIntent(list);
}

void InternetSessions::withdrawStaleSessions(const Json& intents) {
  for (const auto& id : player->desktop->ids()) {
    const auto record = player->desktop->context(id);
    // Active sessions are left alone, and so are those that did not come from an intent.
    if (!record || record->active || !record->internetIntent || !record->internetIntent->is_object() ||
        record->internetIntent->empty())
      continue;
    const auto* intentID = textAt(*record->internetIntent, "id");
    const Json* entry = intentID ? intentWithID(intents, *intentID) : nullptr;
    const auto* state = entry ? textAt(*entry, "state") : nullptr;
    // An intent missing from the list, or one without a state, leaves its session running.
    // Cancelling takes a state that is present and is none of these three.
    if (state && *state != "pending" && *state != "accepted" && *state != "consumed") player->desktop->cancel(id);
  }
}

void InternetSessions::revalidateIncoming(const Json& intents) {
  const auto id = incomingIntentID();
  const Json* entry = id ? intentWithID(intents, *id) : nullptr;
  // Each lookup depends on the one before; a gap anywhere leaves `device` empty and the held
  // intent is dropped.
  const auto* hostID = entry ? textAt(*entry, "host_id") : nullptr;
  const auto device = hostID ? playerDevice(*hostID) : std::nullopt;
  if (device) {
    try {
      // The held intent goes along as "expected", so the entry is judged against what the user was
      // shown. The broker was checked by processPlayerIntents.
      brokerCall(*playerClient->broker, Json{{"op", "intent_validate"},
                                             {"intent", *entry},
                                             {"expected", *incomingIntent},
                                             {"peer", deviceJson(*device)}});
      return;
    } catch (...) {
      // Lapsed: dropped below.
    }
  }
  incomingIntent.reset();
  announce();
  if (panel) panel->close();
}

// Takes up at most one intent per call, the first that is new, names a known device and passes
// validation.
void InternetSessions::takeUpIntent(const Json& intents) {
  if (*busy_.current() || intentsSeen.size() >= kIntentsSeenLimit || (panel && panel->visible())) return;
  const auto broker = playerClient->broker;
  for (const auto& intent : intents) {
    const auto* id = textAt(intent, "id");
    const auto* hostID = textAt(intent, "host_id");
    if (!id || intentsSeen.contains(*id) || !hostID) continue;
    const auto device = playerDevice(*hostID);
    if (!device) continue;
    try {
      brokerCall(*broker, Json{{"op", "intent_validate"}, {"intent", intent}, {"peer", deviceJson(*device)}});
    } catch (...) {
      continue;  // looked at again next tick
    }
    // Marked after validation, so a refused intent stays eligible while one taken up is not
    // offered twice.
    intentsSeen.insert(*id);
    incomingIntent = intent;
    announce();
    const PlayerStreamingPreferences quality = player->preferences.current()->streaming;
    const auto* state = textAt(intent, "state");
    if (state && *state == "accepted") {
      // Already accepted, so there is no decision left to make and the connection starts directly.
      incomingIntent.reset();
      connect(device->id, quality, inputsOf(intent), intent, std::nullopt);
    } else if (player->desktop->count() > 0 || player->internetAutoJoinAllowed(*device, *playerClient)) {
      // With a session open this passes false and the intent is declined without asking; with none
      // open and auto-join allowed it passes true.
      decideIntent(intent, *device, player->desktop->count() == 0, quality);
    } else {
      reviewIntent(intent, *device, reviewHooks.intentParent ? reviewHooks.intentParent() : std::any());
    }
    return;
  }
}

}  // namespace zyl::player
