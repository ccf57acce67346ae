// Access requests at the stand-in: the capabilities a device publishes, a
// player's request to a paired host, and the actions of either party.
#include <algorithm>

#include "tests/support/backend/backend_replies.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/canonical_json.hpp"
#include "tests/support/backend/request_rules.hpp"

namespace zyl::test::backend {

using namespace std::chrono_literals;

namespace {

// A request a player makes lives this long unless its host answers first.
constexpr std::chrono::seconds kAccessLifetime = 60s;

}  // namespace

// The record's own id wins; the published capabilities are the fallback, and an empty result means
// neither has one.
std::string BackendStandIn::native_id_of(const DeviceEntry& device) const {
  if (!device.native_id.empty()) return device.native_id;
  const Json& native = device.native_capabilities;
  return native.is_object() ? native.value("native_id", "") : "";
}

Reply BackendStandIn::capabilities(DeviceEntry& me, const Json& body) {
  if (!exact_members(body, {"transport_version", "native_role", "native_id", "transport_engines",
                            "host_initiated_requests"}))
    return failure(400, "INVALID_REQUEST");
  if (!capabilities_fit(body, me.kind, me.native_id)) return failure(400, "INVALID_CAPABILITIES");
  // Stored whole and only after both checks, so a refused body leaves the earlier capabilities in
  // place.
  me.native_capabilities = body;
  return success({{"device_id", me.id}, {"host_session_grant", false}, {"native_capabilities", body}});
}

// The checks run from the body's form through the pairing to the host's state, and the first to
// fail decides the reply. Nothing is stored until all have passed.
Reply BackendStandIn::create_access(const DeviceEntry& me, const Json& body) {
  // exact_members comes first because operator[] on a const Json must not meet a missing key. The
  // intent id is optional, hence contains().
  if (!exact_members(body, {"pairing_id", "scopes", "transport_engine"}, {"stream_intent_id"}) ||
      !body["pairing_id"].is_string() || !body["transport_engine"].is_string() ||
      (body.contains("stream_intent_id") && !body["stream_intent_id"].is_string()))
    return failure(400, "INVALID_REQUEST");
  if (!valid_scopes(body["scopes"])) return failure(400, "INVALID_SCOPES");
  const Json* pairing = nullptr;
  // The caller must be the pairing's requester, not its target. revoked_at must be present and
  // null: the default of false makes an entry without it count as revoked. The loop does not stop
  // at a match, so the last one wins.
  for (const Json& entry : pairings_)
    if (entry.is_object() && entry.value("id", Json()) == body["pairing_id"] &&
        entry.value("requester_id", Json()) == Json(me.id) && entry.value("revoked_at", Json(false)).is_null())
      pairing = &entry;
  // A pairing without internet access gets the same answer as no pairing at all, and a missing
  // flag counts as off.
  if (pairing == nullptr || pairing->value("internet_enabled", Json()) != Json(true))
    return failure(404, "PAIRING_NOT_FOUND");
  const auto host = devices_.find(pairing->value("target_id", ""));
  if (host == devices_.end()) return failure(404, "DEVICE_NOT_FOUND");
  // Nobody would answer: the host is not there, or takes no internet sessions.
  if (!host->second.online) return failure(409, "HOST_OFFLINE");
  if (!host->second.internet_enabled) return failure(409, "HOST_INTERNET_DISABLED");
  AccessRequest request;
  request.id = random_uuid();
  request.requester_id = me.id;
  request.target_id = host->first;
  // The starting state comes from created_state_ rather than a fixed "pending"; access_action
  // takes a grant or a decline only while the request is pending.
  request.state = created_state_;
  request.expires_at = platform::wallNow() + kAccessLifetime;
  request.transport_engine = body["transport_engine"].get<std::string>();
  request.pairing_id = body["pairing_id"].get<std::string>();
  // Copied from the pairing now, so a later change to the pairing does not reach this request.
  request.generation = pairing->value("generation", 0);
  request.input_devices = pairing->value("input_devices", 0);
  request.scopes = body["scopes"];
  request.stream_intent_id = body.value("stream_intent_id", "");
  consume_intent(me, request);
  request.room_id = url_token();
  // One token per party, made once: documents_of reads them back, so repeated signaling-token
  // calls start from the same room and tokens. The reply below does not carry them.
  request.host_token = signaling_token_text();
  request.player_token = signaling_token_text();
  access_[request.id] = request;
  return success({{"request_id", request.id},
                  {"state", request.state},
                  {"host_session_grant", false},
                  {"expires_at", time(request.expires_at)}});
}

Reply BackendStandIn::access_action(const DeviceEntry& me, const std::string& path, const Json& body) {
  constexpr std::string_view kPrefix = "/v1/access-requests/";
  // "/v1/access-requests/abc/end" leaves "abc/end", which splits into the id "abc" and the action
  // "end". The path must begin with the prefix; substr throws if it is shorter.
  const std::string rest = path.substr(kPrefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return failure(404, "NOT_FOUND");
  const auto found = access_.find(rest.substr(0, slash));
  if (found == access_.end()) return failure(404, "ACCESS_REQUEST_NOT_FOUND");
  AccessRequest& request = found->second;
  const std::string action = rest.substr(slash + 1);
  if (action != "end" && action != "grant" && action != "decline" && action != "signaling-token")
    return failure(404, "NOT_FOUND");
  if (me.id != request.requester_id && me.id != request.target_id) return failure(403, "NOT_A_PARTY");
  if ((action == "grant" || action == "decline") && me.id != request.target_id) return failure(403, "NOT_THE_TARGET");
  // Every action but the grant carries an empty object.
  if (action != "grant" && body != Json::object()) return failure(400, "INVALID_REQUEST");
  // Asked through state_of rather than read from request.state, because its answer can be
  // "expired", which refuses every action, even "end".
  const std::string state = state_of(request);
  if (state == "expired") return failure(409, "ACCESS_REQUEST_EXPIRED");
  if (action == "end") {
    // A closed request keeps the state it closed in: "denied" stays denied.
    if (state != "pending" && state != "approved") return failure(409, "ACCESS_REQUEST_CLOSED");
    request.state = "ended";
    return success({{"state", "ended"}});
  }
  if (action == "signaling-token") {
    // A pending request is enough, so both parties can fetch their documents before the host has
    // answered.
    if (state != "pending" && state != "approved") return failure(409, "ACCESS_REQUEST_CLOSED");
    return signaling_token(me, request);
  }
  // Only grant and decline get this far; an approved request can no longer be declined, only
  // ended.
  if (state != "pending") return failure(409, "ACCESS_REQUEST_NOT_PENDING");
  if (action == "decline") {
    request.state = "denied";
    return success({{"state", "denied"}, {"host_session_grant", false}});
  }
  return grant(request, body);
}

GrantDocuments BackendStandIn::documents_of(const AccessRequest& request) const {
  const auto side = [this](const std::string& id) {
    // at() throws for an unknown device, so both parties must still be registered; signaling_token
    // checks this before it calls.
    const DeviceEntry& device = devices_.at(id);
    return GrantDocuments::Side{device.id, native_id_of(device), device.fingerprint, device.platform};
  };
  GrantDocuments documents(platform::wallNow());
  documents.access_request_id = request.id;
  documents.host = side(request.target_id);
  documents.player = side(request.requester_id);
  if (!request.pairing_id.empty()) {
    documents.pairing_id = request.pairing_id;
    documents.generation = request.generation;
    documents.input_devices = request.input_devices;
    documents.requested_scopes = request.scopes;
  }
  documents.room_id = request.room_id;
  documents.host_token = request.host_token;
  documents.player_token = request.player_token;
  // A grant never outlives its request.
  const auto left = std::chrono::floor<std::chrono::seconds>(request.expires_at - documents.now);
  // Whole seconds are rounded down: 42.9 s left allows a grant of at most 42. The ICE lifetime is
  // capped second, so that it is held to the shortened grant.
  documents.grant_lifetime = std::min(documents.grant_lifetime, left);
  documents.ice_lifetime = std::min(documents.ice_lifetime, documents.grant_lifetime);
  return documents;
}

Reply BackendStandIn::signaling_token(const DeviceEntry& me, const AccessRequest& request) {
  if (!devices_.contains(request.requester_id) || !devices_.contains(request.target_id))
    return failure(409, "DEVICE_NOT_READY");
  GrantDocuments documents = documents_of(request);
  // The hook can alter the documents before they become JSON; the expiry times below are then
  // written from the altered lifetimes.
  if (bend_grant_) bend_grant_(documents);
  Json reply = documents.grant(me.id == request.target_id ? internet::Role::host : internet::Role::player);
  Json& grant = reply["grant"];
  grant["expiresAt"] = time(documents.now + documents.grant_lifetime);
  // Overwritten only when the grant already carries a time; a null stays null.
  if (grant["iceExpiresAt"].is_string()) grant["iceExpiresAt"] = time(documents.now + documents.ice_lifetime);
  return success(std::move(reply));
}

Reply BackendStandIn::grant(AccessRequest& request, const Json& binding) {
  const GrantDocuments documents = documents_of(request);
  const auto side = [](const GrantDocuments::Side& named) {
    return BindingSide{named.device_id, named.native_id, named.fingerprint};
  };
  const BindingTerms terms{request.id,
                           side(documents.host),
                           side(documents.player),
                           documents.generation,
                           request.transport_engine,
                           sign_in_scopes(documents.requested_scopes),
                           platform::wallNow()};
  // The terms come from the stored request and devices, not from the body. A misfit returns before
  // anything changes, so the request stays pending and the host can try again.
  if (!binding_fits(binding, terms)) return failure(400, "INVALID_BINDING");
  // The digest is taken over the canonical form of the binding, and the reply repeats the stored
  // values.
  const Json descriptor{{"phase", "active"},
                        {"binding", binding},
                        {"binding_digest", sha256_hex(canonical_json(binding))}};
  request.state = "approved";
  request.session_binding = descriptor;
  return success({{"phase", "active"},
                  {"host_session_grant", false},
                  {"binding", descriptor["binding"]},
                  {"binding_digest", descriptor["binding_digest"]}});
}

}  // namespace zyl::test::backend
