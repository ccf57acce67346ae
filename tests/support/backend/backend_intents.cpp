// Stream intents at the stand-in: a host invites the player of one of its
// internet pairings to stream, the player decides, the host cancels; both
// devices observe the intent.
#include "tests/support/backend/backend_replies.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/request_rules.hpp"

namespace zyl::test::backend {

using namespace std::chrono_literals;

namespace {

// An intent the host makes lives this long unless it is decided first.
constexpr std::chrono::seconds kIntentLifetime = 120s;

}  // namespace

// Returns a copy, so the caller can read it after the lock is released. The stored state is
// reported as it stands: a pending intent past its deadline still reads "pending" here, whereas
// observed_intents reports "expired". Intents put in through set_stream_intents are not searched.
std::optional<Json> BackendStandIn::stream_intent(const std::string& id) const {
  const std::lock_guard guard(mutex_);
  for (const Intent& intent : created_intents_) {
    if (intent.record["id"] != id) continue;
    Json record = intent.record;
    // The stored record holds null under expires_at, so the moment kept beside it is written in at
    // this point.
    record["expires_at"] = write_time(intent.expires_at, TimeForm::fraction);
    return record;
  }
  return std::nullopt;
}

// Overwrites the state with no check of the transition or the deadline. An unknown id changes
// nothing, and without `access` the old access_id stays.
void BackendStandIn::set_stream_intent_state(const std::string& id, std::string state,
                                             std::optional<std::string> access) {
  const std::lock_guard guard(mutex_);
  for (Intent& intent : created_intents_) {
    if (intent.record["id"] != id) continue;
    intent.record["state"] = state;
    if (access) intent.record["access_id"] = *access;
  }
}

// Gives a device a working bearer token without the challenge and signature that token() asks for.
// The lifetime comes from token_expiry_, so a replaced expiry function applies here too.
std::string BackendStandIn::issue_token(const std::string& device_id) {
  const std::lock_guard guard(mutex_);
  if (!devices_.contains(device_id)) throw std::invalid_argument("no such device");
  const std::string access = url_token();
  tokens_[access] = {device_id, token_expiry_(platform::wallNow())};
  return access;
}

// Starts from the list given to set_stream_intents, which goes out unfiltered, and adds the
// created intents in which this device is host or player. Takes no lock itself: handle already
// holds it.
Json BackendStandIn::observed_intents(const DeviceEntry& me) const {
  Json listed = intents_;
  for (const Intent& intent : created_intents_) {
    if (intent.record["host_id"] != me.id && intent.record["player_id"] != me.id) continue;
    Json record = intent.record;
    const std::string state = record["state"].get<std::string>();
    // Expiry is worked out on the copy and the stored record keeps its state. Only undecided or
    // accepted intents can expire; a declined, cancelled or consumed one keeps its outcome. The
    // deadline itself already counts as expired.
    if ((state == "pending" || state == "accepted") && platform::wallNow() >= intent.expires_at)
      record["state"] = "expired";
    record["expires_at"] = time(intent.expires_at);
    listed.push_back(std::move(record));
  }
  return listed;
}

// Ties an access request to the accepted intent it names. An empty intent id means the request
// stands alone, and a mismatch is passed over silently because there is no reply to carry an
// error.
void BackendStandIn::consume_intent(const DeviceEntry& me, const AccessRequest& request) {
  if (request.stream_intent_id.empty()) return;
  for (Intent& intent : created_intents_) {
    Json& record = intent.record;
    // Id, player, pairing, state and deadline must all agree. Once consumed, an intent fails the
    // state test, so a second request cannot replace the access_id of the first.
    if (record["id"] != request.stream_intent_id || record["player_id"] != me.id ||
        record["pairing_id"] != request.pairing_id || record["state"] != "accepted" ||
        platform::wallNow() >= intent.expires_at)
      continue;
    record["state"] = "consumed";
    record["access_id"] = request.id;
  }
}

// Checks run from the body to the pairing, the player and then the id, so a request with several
// faults gets the error of the earliest check. Nothing is stored until all have passed.
Reply BackendStandIn::create_intent(const DeviceEntry& me, const Json& body) {
  // The member check goes first: reading a missing key of a const Json is undefined, and || stops
  // before it happens. input_devices may be 0 to 7.
  if (!exact_members(body, {"id", "pairing_id", "source", "input_devices"}) || !lower_uuid(body["id"]) ||
      !body["pairing_id"].is_string() || !body["source"].is_object() || !body["input_devices"].is_number_integer() ||
      body["input_devices"].get<std::int64_t>() < 0 || body["input_devices"].get<std::int64_t>() > 7)
    return failure(400, "INVALID_REQUEST");
  const Json* pairing = nullptr;
  // The caller must be the pairing's target, its host. A missing revoked_at defaults to false,
  // which is not null, so such an entry does not qualify; the null must be explicit.
  for (const Json& entry : pairings_)
    if (entry.is_object() && entry.value("id", Json()) == body["pairing_id"] &&
        entry.value("target_id", Json()) == Json(me.id) && entry.value("revoked_at", Json(false)).is_null() &&
        entry.value("internet_enabled", Json()) == Json(true))
      pairing = &entry;
  if (pairing == nullptr) return failure(404, "PAIRING_NOT_FOUND");
  const auto player = devices_.find(pairing->value("requester_id", ""));
  if (player == devices_.end()) return failure(404, "DEVICE_NOT_FOUND");
  // An id stays taken whatever became of its intent, even once declined or cancelled.
  for (const Intent& intent : created_intents_)
    if (intent.record["id"] == body["id"]) return failure(409, "STREAM_INTENT_EXISTS");
  const platform::WallTime expires = platform::wallNow() + kIntentLifetime;
  // Generation, native ids and fingerprints are copied as they are now. A later policy change
  // raises the pairing's generation but leaves this record alone.
  Json record{{"id", body["id"]},
              {"pairing_id", body["pairing_id"]},
              {"generation", pairing->value("generation", 1)},
              {"host_id", me.id},
              {"player_id", player->first},
              {"host_native_id", native_id_of(me)},
              {"player_native_id", native_id_of(player->second)},
              {"host_fingerprint", me.fingerprint},
              {"player_fingerprint", player->second.fingerprint},
              {"source", body["source"]},
              {"input_devices", body["input_devices"]},
              {"state", "pending"},
              {"access_id", nullptr},
              {"expires_at", nullptr}};
  // Stored before expires_at is filled in, so the record keeps its null and each answer can write
  // the moment in its own time form.
  created_intents_.push_back({record, expires});
  record["expires_at"] = time(expires);
  return success(std::move(record));
}

// The path is already known to start with the prefix. "/v1/stream-intents/abc/cancel" leaves
// "abc/cancel", which splits into id "abc" and action "cancel"; with a further slash the action
// matches neither word and gets 404.
Reply BackendStandIn::intent_action(const DeviceEntry& me, const std::string& path, const Json& body) {
  constexpr std::string_view kPrefix = "/v1/stream-intents/";
  const std::string rest = path.substr(kPrefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return failure(404, "NOT_FOUND");
  const std::string id = rest.substr(0, slash);
  const std::string action = rest.substr(slash + 1);
  if (action != "cancel" && action != "decision") return failure(404, "NOT_FOUND");
  Intent* found = nullptr;
  for (Intent& intent : created_intents_)
    if (intent.record["id"] == id) found = &intent;
  if (found == nullptr) return failure(404, "STREAM_INTENT_NOT_FOUND");
  Json& record = found->record;
  std::string state = record["state"].get<std::string>();
  // From here on `state` is the effective one: an intent made at 12:00:00 is expired from
  // 12:02:00, so a decision at that second is refused.
  if ((state == "pending" || state == "accepted") && platform::wallNow() >= found->expires_at) state = "expired";
  if (action == "cancel") {
    if (body != Json::object()) return failure(400, "INVALID_REQUEST");
    if (record["host_id"] != me.id) return failure(403, "NOT_A_PARTY");
    // Cancelling can be repeated: an intent that is already declined, consumed, cancelled or
    // expired keeps its state and is still answered with 200.
    if (state == "pending" || state == "accepted") state = "cancelled";
  } else {
    if (!exact_members(body, {"accept"}) || !body["accept"].is_boolean()) return failure(400, "INVALID_REQUEST");
    if (record["player_id"] != me.id) return failure(403, "NOT_A_PARTY");
    // A decision is taken once. A second one gets 409, even if it repeats the first, and so does
    // one that comes too late.
    if (state != "pending") return failure(409, "STREAM_INTENT_NOT_PENDING");
    state = body["accept"].get<bool>() ? "accepted" : "declined";
  }
  record["state"] = state;
  Json answered = record;
  answered["expires_at"] = time(found->expires_at);
  return success(std::move(answered));
}

}  // namespace zyl::test::backend
