#include <algorithm>
#include <future>
#include <limits>
#include <set>
#include <stop_token>
#include <utility>

#include "smart-bridge/broker/impl/broker_core.hpp"
#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/timestamp.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/route/peer_readiness.hpp"

namespace zyl::internet::pilot {

using platform::Json;
using platform::Nanoseconds;
using namespace std::chrono_literals;

namespace {

constexpr Nanoseconds kContactAge = 45s;
constexpr Nanoseconds kObservationAge = 3s;
constexpr auto kEndTime = 8s;
// How often a backend call waited for looks at the stop token.
constexpr auto kStopCheck = 20ms;

const Device* listed_device(const Snapshot& snapshot, const std::string& id) {
  for (const Device& device : snapshot.devices)
    if (device.id == id) return &device;
  return nullptr;
}

}  // namespace

Json BrokerCore::rpc(std::string_view method, const std::string& path, const Json& body, std::stop_token stop,
                     std::optional<Nanoseconds> deadline) {
  // The call waits behind whatever the account's worker is doing; past the
  // deadline it is withdrawn, so it never runs late and never holds this
  // worker longer than its deadline.
  std::stop_source withdraw;
  const std::stop_callback on_stop(stop, [&withdraw] { withdraw.request_stop(); });
  const Nanoseconds until = deadline.value_or(Nanoseconds::max());
  std::future<Json> reply = client->invoke(std::string(method), path, body, withdraw.get_token(), until);
  while (reply.wait_for(kStopCheck) != std::future_status::ready) {
    if (stop.stop_requested() || platform::monotonicNow() >= until) {
      withdraw.request_stop();
      throw Error(false);
    }
  }
  return reply.get();
}

void BrokerCore::poll(std::stop_token stop) {
  const Snapshot snapshot = client->snapshot();

  // Health.
  const bool contact = platform::monotonicNow() - snapshot.last_good_contact < kContactAge;
  if (snapshot.status != 2 || !contact || (role == Role::host && !snapshot.enabled)) {
    const bool lost = snapshot.status == 3 || (snapshot.status == 2 && role == Role::host && !snapshot.enabled);
    if (lost)
      setup_failure(close_reason::auth_changed, true);
    else
      setup_failure(close_reason::backend_unavailable, false);
    return;
  }

  // Capabilities, once per registered device.
  if (published_device_ != snapshot.device_id) {
    published = false;
    const std::vector<std::string> engines = MacBrokerRuntime::engines(role, options);
    if (engines.empty()) return;
    const Json body{{"transport_version", static_cast<std::int32_t>(contract::transport)},
                    {"native_role", std::string(role_name(role))},
                    {"native_id", snapshot.native_id},
                    {"transport_engines", engines},
                    {"host_initiated_requests", host_initiated_requests}};
    const Json reply = rpc("PUT", "/v1/devices/me/internet-capabilities", body, stop, std::nullopt);
    if (!reply.is_object() || reply.value("device_id", Json()) != Json(snapshot.device_id) ||
        reply.value("host_session_grant", Json()) != Json(false))
      throw Error(false);
    published_device_ = snapshot.device_id;
    published = true;
    client->refresh();
  }
  if (!published) return;

  if (snapshot.observation_time == Nanoseconds::zero() ||
      platform::monotonicNow() - snapshot.observation_time > kObservationAge)
    throw Error(false);
  const Json& requests = snapshot.access_requests;
  if (!requests.is_array() || requests.size() > kRequestLimit) throw Error(false);

  std::set<std::string> seen;
  for (const Json& request : requests) {
    const std::string id = bounded(request, "request_id", 160);
    const std::string state = bounded(request, "state", 160);
    std::shared_ptr<MacBrokerRuntime> attempt = find(id);

    if (attempt && attempt->live() && attempt->continuous) {
      if (state == "invalidated") attempt->close(close_reason::auth_changed);
      continue;
    }
    if (state == "denied") {
      if (attempt) attempt->close(close_reason::host_declined);
      continue;
    }
    if (state != "pending" && state != "approved") continue;
    if (!uuid(id)) continue;
    // A backend may list requests between other devices too: only one whose
    // host (for a host) or requester (for a player) is this device is ours.
    const std::string own_id = bounded(request, role == Role::player ? "requester_id" : "target_id", 160);
    if (own_id != snapshot.device_id) continue;
    const std::string peer_id = bounded(request, role == Role::player ? "target_id" : "requester_id", 160);
    const Device* peer = listed_device(snapshot, peer_id);
    if (peer == nullptr || !ready_native_peer(role, *peer)) continue;
    seen.insert(id);

    if (!attempt && role == Role::host && state == "pending") {
      if (remember_started(id, request)) {
        const std::string expires_at = bounded(request, "expires_at", 160);
        const std::string engine = bounded(request, "transport_engine", 32);
        attempt = start(snapshot, *peer, id, expires_at, stop, engine, snapshot.observation_time, "", 0,
                        std::nullopt);
      }
    }
    if (attempt && request.contains("session_binding")) attempt->offer_binding(request.at("session_binding"));
  }

  const std::lock_guard lock(mutex);
  for (auto& [id, attempt] : attempts_) {
    if (attempt.since > snapshot.observation_time || seen.count(id) != 0) continue;
    if (!attempt.runtime->live() || !attempt.runtime->continuous)
      attempt.runtime->close(close_reason::access_ended);
  }
}

bool BrokerCore::remember_started(const std::string& id, const Json& request) {
  if (started_.count(id) != 0) return false;
  const platform::WallTime now = platform::wallNow();
  std::erase_if(started_, [now](const auto& entry) { return entry.second <= now; });
  if (started_.size() >= kStartedLimit) throw Error(false);
  // An expiry that does not read counts from now: its start fails anyway.
  platform::WallTime forget = now;
  try {
    forget = timestamp(bounded(request, "expires_at", 160));
  } catch (...) {
  }
  started_.emplace(id, std::max(forget, now) + kStartedMemory);
  return true;
}

std::shared_ptr<MacBrokerRuntime> BrokerCore::start(const Snapshot& snapshot, const Device& peer,
                                                    const std::string& request_id, const std::string& expires_at,
                                                    std::stop_token stop, const std::string& transport_engine,
                                                    Nanoseconds since, const std::string& pairing_id,
                                                    std::int32_t generation, std::optional<bool> windows_sign_in) {
  const platform::WallTime expiry = timestamp(expires_at);
  const auto ahead = expiry - platform::wallNow();
  if (ahead <= 2s || ahead > 122s) throw Error(false);
  const Nanoseconds deadline = platform::monotonicNow() + ahead - 2s;

  const Json reply = rpc("POST", MacBroker::path(request_id, "signaling-token"), Json::object(), stop, deadline);
  Route route = Route::parse(reply, role, snapshot, peer, request_id, deadline);
  if (windows_sign_in && route.windows_sign_in != *windows_sign_in) throw Error(false);
  if (!route.binding_digest.empty() || route.transport_engine != transport_engine) throw Error(false);
  if (generation != 0 && (route.pairing_id != pairing_id || route.generation != generation)) throw Error(false);

  std::shared_ptr<MacBrokerRuntime> runtime = MacBrokerRuntime::create(std::move(route), reply, options);
  client->activity(true);

  const std::lock_guard lock(mutex);
  // A broker torn down meanwhile takes no new attempt: nobody would close it.
  if (stop.stop_requested() || attempts_.size() >= MacBroker::kAttemptLimit) throw Error(false);
  attempts_.try_emplace(request_id, Attempt{runtime, peer, since});
  events_.push({runtime, Json{{"event", "started"}}, peer});
  return runtime;
}

void BrokerCore::setup_failure(std::string_view reason, bool force) {
  const std::lock_guard lock(mutex);
  for (auto& [id, attempt] : attempts_)
    if (force || !attempt.runtime->live() || !attempt.runtime->continuous) attempt.runtime->close(reason);
}

void BrokerCore::collect_ended(std::stop_token stop) {
  std::vector<std::string> ended;
  {
    const std::lock_guard lock(mutex);
    for (const auto& [id, attempt] : attempts_)
      if (!attempt.runtime->live()) ended.push_back(id);
  }
  for (const std::string& id : ended) {
    {
      const std::lock_guard lock(mutex);
      const auto found = attempts_.find(id);
      if (found == attempts_.end()) continue;
      const Attempt& attempt = found->second;
      attempt.runtime->close(close_reason::local_cancelled);
      for (Json& event : attempt.runtime->take_events()) events_.push({attempt.runtime, std::move(event), attempt.peer});
      attempts_.erase(found);
    }
    end_remote(id, stop);
  }
  bool active = false;
  {
    const std::lock_guard lock(mutex);
    active = !attempts_.empty();
  }
  client->activity(active);
}

void BrokerCore::end_remote(const std::string& request_id, std::stop_token stop) {
  try {
    rpc("POST", MacBroker::path(request_id, "end"), Json::object(), stop, platform::monotonicNow() + kEndTime);
  } catch (...) {
    // The backend expires the request on its own; an end it missed changes nothing here.
  }
}

}  // namespace zyl::internet::pilot
