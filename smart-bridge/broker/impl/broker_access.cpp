// The access tasks of a broker: connect, commit, decline and check_pair, run
// on the worker one at a time.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "smart-bridge/broker/impl/broker_core.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/route/intent_current.hpp"
#include "smart-bridge/route/peer_readiness.hpp"
#include "smart-bridge/route/scope_vocabulary.hpp"

namespace zyl::internet::pilot {

using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr platform::Nanoseconds kContactAge = 45s;
constexpr std::size_t kPairingLimit = 256;
constexpr std::uint16_t kWebRtcCodecs = 0x10A;
constexpr std::int32_t kGenerationMax = std::numeric_limits<std::int32_t>::max();

// True when `object` holds `key` with exactly `value`; a missing member never
// matches, not even null.
bool holds(const Json& object, std::string_view key, const Json& value) {
  if (!object.is_object()) return false;
  const auto found = object.find(key);
  return found != object.end() && *found == value;
}

const Json& pairings_of(const Json& observation) {
  const Json& pairings = observation.at("pairings");
  if (!pairings.is_array() || pairings.size() > kPairingLimit) throw Error(false);
  return pairings;
}

void require(bool condition) {
  if (!condition) throw Error(false);
}

}  // namespace

std::shared_ptr<MacBrokerRuntime> BrokerCore::connect(std::stop_token stop, const Device& peer,
                                                      std::uint16_t scope_mask, const std::string& transport_engine,
                                                      const std::optional<StreamIntent>& intent,
                                                      const Json& expected_pair, std::string& request_id) {
  const Snapshot snapshot = client->snapshot();

  // Preflight: nothing reaches the backend unless every check holds.
  require(role == Role::player);
  require(published.load());
  require(snapshot.status == 2 && platform::monotonicNow() - snapshot.last_good_contact < kContactAge);
  require(ready_native_peer(role, peer));
  if (transport_engine != "libwebrtc") throw std::invalid_argument("INTERNET_TRANSPORT_INVALID");
  if ((options.codec_mask & kWebRtcCodecs) == 0 ||
      std::find(peer.transport_engines.begin(), peer.transport_engines.end(), transport_engine) ==
          peer.transport_engines.end())
    throw Error(false, 0, 0, "INTERNET_TRANSPORT_UNSUPPORTED");
  const Json requested = scopes(scope_mask, false);
  if (!expected_pair.is_null()) {
    expected_pair.at("id");
    expected_pair.at("generation");
  }

  // The pairing with the peer; the last that qualifies is the backend's newest.
  const Json observation = rpc("GET", "/v1/observe", Json(), stop, std::nullopt);
  const Json& pairings = pairings_of(observation);
  std::string pairing_id;
  std::int32_t generation = 0;
  for (const Json& entry : pairings) {
    if (!holds(entry, "target_id", Json(peer.id)) || !holds(entry, "requester_id", Json(snapshot.device_id)) ||
        !holds(entry, "revoked_at", Json(nullptr)) || !holds(entry, "internet_enabled", Json(true)))
      continue;
    integer(entry, "input_devices", 0, 7);
    std::int32_t entry_generation = 0;
    if (!expected_pair.is_null()) {
      if (!holds(entry, "id", expected_pair.at("id")) || !holds(entry, "generation", expected_pair.at("generation")))
        continue;
      entry_generation = integer(entry, "generation", 1, kGenerationMax);
    }
    pairing_id = bounded(entry, "id", 160);
    generation = entry_generation;
  }
  require(uuid(pairing_id));

  Json body{{"pairing_id", pairing_id}, {"scopes", requested}, {"transport_engine", transport_engine}};
  if (intent) {
    require(intent->pending() && intent->state == "accepted");
    require(intent->pairing_id == pairing_id);
    require(current(*intent, role, snapshot, peer, pairings));
    require((scope_mask == kInputScope) == (intent->input_devices != 0));
    body["stream_intent_id"] = intent->id;
  }

  const Json reply = rpc("POST", "/v1/access-requests", body, stop, std::nullopt);
  const platform::Nanoseconds requested_at = platform::monotonicNow();
  request_id = bounded(reply, "request_id", 160);
  require(reply.at("state") == Json("pending"));
  require(reply.at("host_session_grant") == Json(false));
  const std::string expires_at = bounded(reply, "expires_at", 160);

  const bool pinned = !expected_pair.is_null();
  return start(snapshot, peer, request_id, expires_at, stop, transport_engine, requested_at,
               pinned ? pairing_id : std::string(), pinned ? generation : 0, false);
}

void BrokerCore::commit(std::stop_token stop, const std::shared_ptr<MacBrokerRuntime>& attempt, const Json& binding,
                        const MacBroker::GrantObserver& observer) {
  const Route route = attempt->snapshot();
  try {
    require(role == Role::host && find(route.access_request_id) == attempt && attempt->live() &&
            attempt->identity_bound);
    const Json reply =
        rpc("POST", MacBroker::path(route.access_request_id, "grant"), binding, stop, route.deadline);
    require(reply.at("phase") == Json("active") && reply.at("host_session_grant") == Json(false));
    const Json session{
        {"phase", "active"}, {"binding", reply.at("binding")}, {"binding_digest", reply.at("binding_digest")}};
    attempt->offer_binding(session);
    if (observer) observer(reply);
    attempt->activate(session);
  } catch (...) {
    // The command has answered already: the attempt's close is how the caller learns.
    attempt->close(close_reason::native_commit_failed);
    end_remote(route.access_request_id, stop);
  }
}

void BrokerCore::decline(std::stop_token stop, const std::shared_ptr<MacBrokerRuntime>& attempt) {
  const Route route = attempt->snapshot();
  // The attempt may have been replaced or established since the caller looked.
  if (find(route.access_request_id) != attempt || (attempt->live() && attempt->continuous)) return;
  bool denied = false;
  try {
    const Json reply = rpc("POST", MacBroker::path(route.access_request_id, "decline"), Json::object(), stop,
                           std::nullopt);
    denied = holds(reply, "state", Json("denied")) && holds(reply, "host_session_grant", Json(false));
  } catch (...) {
    denied = false;
  }
  attempt->close(denied ? close_reason::host_declined : close_reason::backend_unavailable);
}

void BrokerCore::check_pair(std::stop_token stop, const std::shared_ptr<MacBrokerRuntime>& attempt,
                            const std::string& request_id) {
  bool allowed = false;
  try {
    const Route route = attempt->snapshot();
    if (role == Role::host && find(route.access_request_id) == attempt && attempt->live() &&
        attempt->identity_bound) {
      const Json observation = rpc("GET", "/v1/observe", Json(), stop, route.deadline);
      for (const Json& entry : pairings_of(observation)) {
        if (holds(entry, "id", Json(route.pairing_id)) && holds(entry, "target_id", Json(route.host.device_id)) &&
            holds(entry, "requester_id", Json(route.player.device_id)) &&
            holds(entry, "generation", Json(route.generation)) && holds(entry, "internet_enabled", Json(true)) &&
            holds(entry, "revoked_at", Json(nullptr)) &&
            integer(entry, "input_devices", 0, 7) == static_cast<std::int32_t>(route.input_devices)) {
          allowed = true;
          break;
        }
      }
    }
  } catch (...) {
    allowed = false;
  }
  const std::lock_guard lock(mutex);
  events_.push({attempt, Json{{"event", "pair_checked"}, {"request_id", request_id}, {"allowed", allowed}}, {}});
}

}  // namespace zyl::internet::pilot
