/*
 * Drives the pairing window through main-queue tasks. createCode, submitCode and mutate each hand
 * a request to run(), which admits one at a time; operation() awaits it, turns a failure into a
 * message and clears busy_. A created code also starts watching(), which polls the client's
 * snapshot until the pairing appears or the code expires. The request bodies check alive_ after
 * their reply before changing what the window shows, because cancel() may have run meanwhile, and
 * cancel() withdraws a request still held in pending_.
 */
#include "stream-player/internet/internet_pairing_model.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/secure_random.hpp"
#include "smart-bridge/records/timestamp.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "stream-player/account/internet_error.hpp"
#include "stream-player/internet/internet_pairing_code.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/records/json_text.hpp"

namespace zyl::player {
namespace {

using Json = platform::Json;
using Mode = InternetPairingModel::Mode;

// 8-4-4-4-12 hexadecimal digits, either case.
bool parsesAsUUID(std::string_view text) {
  // 32 digits and 4 dashes; the dashes fall at indexes 8, 13, 18 and 23.
  if (text.size() != 36) return false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
    // The cast matters: isxdigit is undefined for a negative char, which a byte above 127 can be.
    if (dash ? text[index] != '-' : !std::isxdigit(static_cast<unsigned char>(text[index]))) return false;
  }
  return true;
}

// A text member, or none when it is missing or not text.
std::optional<std::string> optionalText(const Json& object, const char* key) {
  const auto* found = textAt(object, key);
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

// None when the member is missing or not an integer; 5.0 is a floating-point number and does not
// count.
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  // An unsigned value above INT64_MAX would not survive the conversion below: 2^63 would come out
  // negative.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
  return found->get<std::int64_t>();
}

// Accepts 0 to 7, the sums of the device bits 1, 2 and 4; 8 or a missing mask fails.
bool inputMask(const Json& object) {
  const auto mask = optionalInteger(object, "input_devices");
  return mask && *mask >= 0 && *mask <= 7;
}

bool isTrue(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && *found == Json(true);
}

// The member must be present and null. A record without revoked_at therefore does not count as
// unrevoked.
bool nullAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_null();
}

// Turns a reply that breaks a rule into an exception, which operation() shows as "unavailable".
void require(bool holds) {
  if (!holds) throw InternetError::response();
}

}  // namespace

InternetPairingModel::Engine InternetPairingModel::Engine::real() {
  return Engine{.checked = [](const Json& command) { return smart::ZYLSmartJSON::checked(command); },
                .brokerCall = [](smart::ZYLSmartBroker& broker, const Json& command) { return broker.call(command); }};
}

std::shared_ptr<InternetPairingModel> InternetPairingModel::create(Mode mode, std::shared_ptr<InternetClient> client,
                                                                   const std::shared_ptr<InternetSessions>& sessions) {
  // Copies just the two calls the model needs out of the coordinator's engine, so they remain
  // usable after the coordinator is gone.
  Engine engine = sessions ? Engine{sessions->engine().checked, sessions->engine().brokerCall} : Engine::real();
  return create(mode, std::move(client), sessions, std::move(engine));
}

std::shared_ptr<InternetPairingModel> InternetPairingModel::create(Mode mode, std::shared_ptr<InternetClient> client,
                                                                   std::weak_ptr<InternetSessions> sessions,
                                                                   Engine engine) {
  // The Private argument keeps outside code from calling the public constructor, which make_shared
  // needs. Every model is thus owned by a shared_ptr, as weak_from_this() and shared_from_this()
  // in run() require.
  return std::make_shared<InternetPairingModel>(Private{}, mode, std::move(client), std::move(sessions),
                                                std::move(engine));
}

InternetPairingModel::InternetPairingModel(Private, Mode mode, std::shared_ptr<InternetClient> client_,
                                           std::weak_ptr<InternetSessions> sessions_, Engine engine)
    : mode_(published(mode)), client(std::move(client_)), sessions(std::move(sessions_)), engine_(std::move(engine)) {}

// Covers a model dropped without cancel(). It only stops the tasks: no request is withdrawn and
// dismiss is not called.
InternetPairingModel::~InternetPairingModel() {
  if (operation_) operation_->cancel();
  if (watch_) watch_->cancel();
}

const char* InternetPairingModel::titleKey(Mode mode) {
  switch (mode) {
    case Mode::code:
      return "create_code";
    case Mode::add:
      return "add_pc";
    case Mode::connectCode:
      return "connect_code";
    case Mode::trusted:
    case Mode::policy:
      return "trusted";
    case Mode::confirmRevoke:
      return "revoke_pair";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn when a new mode lacks a title.
  return "trusted";
}

std::string InternetPairingModel::title() const { return InternetSessions::text(titleKey(*mode_.current())); }

bool InternetPairingModel::canSubmitCode() const {
  // pending_ holds the id of a request not yet confirmed, so a second one cannot replace it and
  // lose the id that cancel() needs.
  return !*busy_.current() && pending_.empty() && InternetPairingCode::isComplete(*entry_.current());
}

std::optional<InternetDevice> InternetPairingModel::peer(const Json& record) const {
  // A pairing names both ends, and the peer is the one this role is not: a player looks up the
  // target, a host the requester.
  const auto* id = textAt(record, client->role == InternetRole::player ? "target_id" : "requester_id");
  if (!id) return std::nullopt;
  const auto devices = client->devices.current();
  const auto found =
      std::find_if(devices->begin(), devices->end(), [id](const InternetDevice& device) { return device.id == *id; });
  if (found == devices->end()) return std::nullopt;
  return *found;
}

void InternetPairingModel::say(const char* key, bool failed) {
  // The tone first: a view that redraws on the text reads both.
  set(messageFailed_, failed);
  set(message_, InternetSessions::text(key));
}

std::optional<Json> InternetPairingModel::usableSnapshot() const {
  if (!client->fresh(platform::uptimeSeconds())) return std::nullopt;
  const Json& snapshot = client->snapshot;
  if (!snapshot.is_object() || snapshot.empty()) return std::nullopt;
  // Returned as a copy, so iterators and references into it stay valid when the client replaces
  // its own snapshot.
  return snapshot;
}

std::optional<Json> InternetPairingModel::pairingList(const std::optional<Json>& snapshot) {
  if (!snapshot) return std::nullopt;
  const auto list = snapshot->find("pairings");
  // The list is taken whole or not at all: 256 records pass, 257 yield none, and so does a single
  // record that is not an object.
  if (list == snapshot->end() || !list->is_array() || list->size() > kPairingLimit) return std::nullopt;
  if (!std::all_of(list->begin(), list->end(), [](const Json& record) { return record.is_object(); }))
    return std::nullopt;
  return *list;
}

void InternetPairingModel::run(Body body) {
  // One operation at a time; a call while busy is dropped, not queued.
  if (*busy_.current()) return;
  set(busy_, true);
  operation_ = operation(weak_from_this(), body(shared_from_this()));
}

// Wraps each request body. It keeps only a weak pointer of its own and locks it after the body has
// ended, so the closing steps are skipped if the model is gone by then.
InternetPairingModel::Task<> InternetPairingModel::operation(std::weak_ptr<InternetPairingModel> weak, Task<> body) {
  const char* failure = nullptr;
  try {
    co_await body;
  } catch (const smart::ZYLSmartError& error) {
    // Only this code tells the user that the entered code was at fault; every other failure, a
    // rejected reply included, reads as "unavailable".
    failure = error.code() == "INVITATION_INVALID" ? "code_invalid" : "unavailable";
  } catch (...) {
    failure = "unavailable";
  }
  const auto self = weak.lock();
  if (!self) co_return;
  // After cancel() the failure is not shown, but busy_ is still cleared below.
  if (failure && self->alive_) self->say(failure, true);
  self->set(self->busy_, false);
  self->operation_.reset();
}

void InternetPairingModel::createCode() {
  if (*busy_.current() || !alive_) return;
  // A watch for the earlier code must not go on to report that code as expired or paired over the
  // new one. Clearing invitation_ below would also end it, since watching() compares the id on
  // each pass.
  if (watch_) std::exchange(watch_, std::nullopt)->cancel();
  set(code_, std::string());
  invitation_.clear();
  set(qr_, std::optional<PairingQr>());
  say("code_pending");
  run(creation);
}

// Checks the whole reply before publishing any of it, so a malformed one never puts a code on
// screen.
InternetPairingModel::Task<> InternetPairingModel::creation(std::shared_ptr<InternetPairingModel> self) {
  // Started apart from the co_await: g++ 12 mishandles temporaries built inside one.
  auto call = self->client->invoke("POST", "/v1/pairing/invitations",
                                   Json{{"code_authorization", true}, {"input_devices", *self->inputDevices_.current()}});
  const Json reply = co_await call;
  const auto* code = textAt(reply, "pairing_code");
  const auto* invitation = textAt(reply, "invitation_id");
  const auto* expires = textAt(reply, "expires_at");
  require(code && InternetPairingCode::isComplete(*code) && invitation && parsesAsUUID(*invitation) && expires);
  platform::WallTime expiry;
  try {
    expiry = internet::timestamp(*expires);
  } catch (...) {
    throw InternetError::response();
  }
  const auto ahead = expiry - platform::wallNow();
  // Already expired or more than 302 seconds ahead is rejected: 300 passes, 303 fails.
  require(ahead > platform::WallTime::duration::zero() && ahead <= kLongestExpiry);
  if (!self->alive_) co_return;
  // Carries the remaining wall time over to the boot clock, which changes to the wall clock do not
  // move. With 300 s left and the boot clock at 1000 s, the deadline is 1300 s.
  const auto deadline = platform::bootNow() + std::chrono::duration_cast<platform::Nanoseconds>(ahead);
  self->deadline_ = deadline;
  self->invitation_ = *invitation;
  set(self->code_, *code);
  self->say("code_authorization");
  set(self->qr_, PairingQr::encode(*code));
  // Started last, because its first check compares the invitation it is given with invitation_.
  self->watch_ = watching(self, self->invitation_, deadline, expiry);
}

// Polls until the invitation is paired, expires, is replaced or the model is cancelled. It owns
// copies of the invitation and both end times and borrows the model only during a pass.
InternetPairingModel::Task<> InternetPairingModel::watching(std::weak_ptr<InternetPairingModel> weak,
                                                            std::string invitation, platform::Nanoseconds deadline,
                                                            platform::WallTime expiry) {
  while (true) {
    platform::Nanoseconds remaining{};
    {
      // The strong pointer lives in this inner block and is released before the sleep, so a
      // waiting watch does not keep the model alive.
      const auto self = weak.lock();
      if (!self || !self->alive_ || self->invitation_ != invitation) co_return;
      remaining = deadline - platform::bootNow();
      // Whichever clock reaches the end first expires the code, so setting the wall clock back
      // does not prolong it.
      if (remaining <= platform::Nanoseconds::zero() || platform::wallNow() >= expiry) {
        set(self->code_, std::string());
        self->say("expired", true);
        co_return;
      }
      const auto snapshot = self->usableSnapshot();
      if (const auto list = pairingList(snapshot)) {
        const Json target = snapshot->value("device_id", Json());
        for (const auto& record : *list) {
          bool matches = false;
          try {
            // The protocol check decides whether a record came from this invitation and this
            // device. It runs per record inside the try, so one that makes it throw does not hide
            // a match further down.
            matches = self->engine_.checked(Json{{"op", "code_pair_matches"},
                                                 {"pair", record},
                                                 {"invitation", invitation},
                                                 {"target", target}}) == Json(true);
          } catch (...) {
            // A failed check is no match.
          }
          if (!matches) continue;
          set(self->code_, std::string());
          self->say("paired");
          self->client->refresh();
          co_return;
        }
      } else {
        // No usable list is not final: the message shows and the next pass tries again until the
        // code expires.
        self->say("unavailable", true);
      }
    }
    // Sleeps one second or what is left, if shorter: with 0.4 s remaining it wakes after 0.4 s and
    // reports the expiry on time.
    co_await platform::task::sleepFor(std::min<platform::Nanoseconds>(remaining, kWatchStep));
  }
}

void InternetPairingModel::submitCode() {
  if (!alive_ || !canSubmitCode()) return;
  // Set before the request goes out, so that cancel() can withdraw it while the reply is still
  // awaited.
  pending_ = platform::uuidV4Lower();
  std::string entry = *entry_.current();
  run([entry = std::move(entry)](std::shared_ptr<InternetPairingModel> self) {
    return submission(std::move(self), entry);
  });
}

InternetPairingModel::Task<> InternetPairingModel::submission(std::shared_ptr<InternetPairingModel> self,
                                                              std::string entry) {
  const std::string request = self->pending_;
  auto call = self->client->invoke(
      "POST", "/v1/pairing/requests",
      Json{{"request_id", request}, {"pairing_code", std::move(entry)}, {"code_authorization", true}});
  const Json reply = co_await call;
  require(reply.is_object());
  const auto* requestID = textAt(reply, "request_id");
  const auto* state = textAt(reply, "state");
  const auto grant = reply.find("host_session_grant");
  const auto record = reply.find("pairing");
  // The reply must repeat this request's id and state "paired", and the grant must be present and
  // exactly false; a missing or null grant fails too.
  require(requestID && *requestID == request && state && *state == "paired" && grant != reply.end() &&
          *grant == Json(false) && record != reply.end() && record->is_object());
  const Json pairing = *record;
  // The new pairing must name this device as requester and the reply's own target as target, be
  // unrevoked and enabled, and carry a valid input mask.
  require(optionalText(pairing, "requester_id") == optionalText(self->client->snapshot, "device_id"));
  require(optionalText(pairing, "target_id") == optionalText(reply, "target_id"));
  require(nullAt(pairing, "revoked_at") && isTrue(pairing, "internet_enabled") && inputMask(pairing));
  if (!self->alive_) co_return;
  // The pairing now exists, so cancel() must no longer withdraw the request.
  self->pending_.clear();
  self->say("paired");
  self->client->refresh();
  if (*self->mode_.current() != Mode::connectCode) co_return;

  const auto deadline = platform::bootNow() + kConnectWait;
  self->say("pair_details_pending");
  // The reply alone is not enough to connect: the snapshot has to list the same pairing, with the
  // same generation, still enabled and unrevoked.
  const auto same = [&pairing](const Json& listed) {
    return listed.is_object() && optionalText(listed, "id") == optionalText(pairing, "id") &&
           optionalText(listed, "target_id") == optionalText(pairing, "target_id") &&
           optionalText(listed, "requester_id") == optionalText(pairing, "requester_id") &&
           optionalInteger(listed, "generation") == optionalInteger(pairing, "generation") &&
           nullAt(listed, "revoked_at") && isTrue(listed, "internet_enabled");
  };
  // Looks every 250 ms for up to 30 s, about 120 passes, until the target is online and the
  // pairing is listed.
  while (self->alive_ && platform::bootNow() < deadline) {
    const auto snapshot = self->usableSnapshot();
    const auto device = self->peer(pairing);
    if (snapshot && device && device->online) {
      const auto list = snapshot->find("pairings");
      if (list != snapshot->end() && list->is_array() && std::any_of(list->begin(), list->end(), same)) {
        // Copied before cancel(), which runs dismiss and so may change what the window installed.
        // The review opens after the window was told to close, with no await in between.
        const auto review = self->reviewPair;
        self->cancel();
        if (review) review(pairing);
        co_return;
      }
    }
    co_await platform::task::sleepFor(kConnectStep);
  }
  if (self->alive_) self->say("unavailable", true);
}

void InternetPairingModel::loadPairs(bool refresh) {
  if (refresh) client->refresh();
  const auto list = pairingList(usableSnapshot());
  // Without a usable list the rows shown before stay as they are.
  if (!list) {
    say("pair_details_pending");
    return;
  }
  std::vector<Json> kept;
  for (const auto& record : *list)
    if (nullAt(record, "revoked_at")) kept.push_back(record);
  set(rows_, std::move(kept));
  setMessage(std::string());
}

void InternetPairingModel::select(const Json& record) {
  // A record with a missing or out-of-range mask is ignored, which also makes the dereference of
  // the integer below valid. The mode changes last, so the policy page opens with its record and
  // devices already set.
  if (!inputMask(record)) return;
  set(selected_, std::optional<Json>(record));
  set(inputDevices_, static_cast<int>(*optionalInteger(record, "input_devices")));
  set(mode_, Mode::policy);
}

void InternetPairingModel::mutate(bool revoke) {
  const auto chosen = selected_.current();
  if (!*chosen) return;
  const auto* id = textAt(**chosen, "id");
  // The id becomes part of a request path, so only the UUID form is let through.
  if (!id || !parsesAsUUID(*id)) return;
  std::string pairingID = *id;
  // The coordinator is told before the request starts, not after the service has answered.
  if (const auto coordinator = sessions.lock()) coordinator->fencePair(pairingID);
  run([pairingID = std::move(pairingID), revoke](std::shared_ptr<InternetPairingModel> self) {
    return mutation(std::move(self), pairingID, revoke);
  });
}

// Both branches throw on a failed request, which skips the refresh and the closing below and
// leaves the window open with the message from operation().
InternetPairingModel::Task<> InternetPairingModel::mutation(std::shared_ptr<InternetPairingModel> self,
                                                            std::string id, bool revoke) {
  if (revoke) {
    auto call = self->client->invoke("DELETE", "/v1/pairings/" + id, Json::object());
    co_await call;
  } else {
    auto call = self->client->invoke("PUT", "/v1/pairings/" + id + "/policy",
                                     Json{{"input_devices", *self->inputDevices_.current()}});
    const Json reply = co_await call;
    // The broker learns of the new policy directly from the reply, ahead of the refresh; with no
    // broker this step is skipped.
    if (reply.is_object() && self->client->broker)
      self->engine_.brokerCall(*self->client->broker, Json{{"op", "policy_updated"}, {"pair", reply}});
  }
  self->client->refresh();
  if (self->alive_) self->cancel();
}

void InternetPairingModel::cancel() {
  if (!alive_) return;
  // Cleared first, so a dismiss handler that calls cancel() again returns at once.
  alive_ = false;
  if (operation_) operation_->cancel();
  if (watch_) watch_->cancel();
  set(code_, std::string());
  set(qr_, std::optional<PairingQr>());
  // The exchange empties pending_ as it hands the id over, so it is withdrawn once. The withdrawal
  // holds the client and not the model, which may be destroyed after dismiss.
  if (!pending_.empty()) withdrawal(client, std::exchange(pending_, std::string()));
  if (dismiss) dismiss();
}

InternetPairingModel::Task<> InternetPairingModel::withdrawal(std::shared_ptr<InternetClient> client,
                                                              std::string request) {
  try {
    auto call = client->invoke("DELETE", "/v1/pairing/requests/" + request, Json::object());
    co_await call;
  } catch (...) {
    // The request ends at the service either way.
  }
  // Runs after a failed withdrawal as well, so the client is asked for the current state in both
  // cases.
  client->refresh();
}

}  // namespace zyl::player
