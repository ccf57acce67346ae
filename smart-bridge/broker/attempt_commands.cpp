#include <string>

#include "smart-bridge/broker/mac_broker_runtime.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/route/device_reader.hpp"
#include "smart-bridge/route/scope_vocabulary.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::internet::pilot {

using platform::Json;

namespace {

void require(bool condition) {
  if (!condition) throw Error(false);
}

const std::string& text(const Json& object, std::string_view key) {
  return object.at(key).get_ref<const std::string&>();
}

bool flag(const Json& object, std::string_view key) { return object.at(key).get<bool>(); }

void sessionIdentifier(const Json& object, std::string_view key) { require(lower_hex(text(object, key), 32)); }

}  // namespace

Json MacBrokerRuntime::call(const Json& command) {
  const Json& op = command.at("op");
  require(op.is_string());
  const auto& name = op.get_ref<const std::string&>();
  if (name == "fence") {
    fenced = true;
    approved = false;
    active = false;
    return true;
  }
  if (name == "close") {
    close(close_reason::local_cancelled);
    return true;
  }
  if (name == "snapshot") return snapshot_json();
  if (name == "ready") return ready(command);
  if (name == "attest") return attest(command);
  if (name == "activate") {
    activate(command.at("descriptor"));
    return true;
  }
  if (name == "established") {
    require(permitted());
    continuous = true;
    return true;
  }
  if (name == "paired_verify") return paired_verify(command);
  if (name == "paired_claim") return paired_claim(command);
  throw Error(false);
}

Json MacBrokerRuntime::ready(const Json& command) {
  require(live());
  const Role role = snapshot().role;
  const Json& event = command.at("event");
  const std::string& local = text(event, "local_dtls_sha256");
  const std::string& remote = text(event, "remote_dtls_sha256");
  webrtc::Identity built;
  built.transport_epoch = 1;
  built.host_dtls_sha256 = role == Role::host ? local : remote;
  built.player_dtls_sha256 = role == Role::host ? remote : local;
  Json identity = built.json();
  bind_identity(identity);
  return identity;
}

Json MacBrokerRuntime::attest(const Json& command) {
  require(live() && identity_bound && !closed && !fenced);
  const Json& grant = command.at("grant");
  const Json& media = command.at("media");
  const Route route = snapshot();

  const Json& granted = grant.at("grantedScopes");
  keys(granted, {"video", "audio", "input"});
  require(text(grant, "status") == "approved");
  require(text(grant, "hostId") == route.host.native_id);
  const bool input = flag(granted, "input");
  require(flag(granted, "video") && flag(granted, "audio"));
  require(!input || (route.scopes & kInputScope) != 0);
  const std::int32_t devices = integer(grant, "inputDevices", 0, 7);
  require(input == (devices != 0));
  const Json bound = identity();
  require(grant.at("rtc") == bound);
  sessionIdentifier(grant, "sessionId");
  sessionIdentifier(grant, "authorizationGeneration");
  sessionIdentifier(grant.at("source"), "generation");
  webrtc::Media::parse(media);

  const Json& descriptor = command.at("descriptor");
  if (route.role == Role::player) {
    Route activated = route;
    activated.activate(descriptor);
    require(activated.matches_native(grant, media));
  }

  // The broker may have closed or fenced the attempt while it was checked.
  require(!closed && !fenced);
  approved = true;
  return Json{{"native_session_id", grant.at("sessionId")},
              {"native_authorization_generation", grant.at("authorizationGeneration")},
              {"source_generation", grant.at("source").at("generation")},
              {"rtc", bound},
              {"media", media},
              {"scopes", scopes(input ? kInputScope : 0, false)}};
}

void MacBrokerRuntime::activate(const Json& descriptor) {
  require(approved && live() && identity_bound && !closed);
  Route activated = snapshot();
  activated.activate(descriptor);
  Event event{{"event", "active"},
              {"transcript", {{"binding", activated.binding}, {"binding_digest", activated.binding_digest}}}};

  std::lock_guard lock(mutex_);
  require(activated.binding.at("rtc") == identity_);
  route_ = std::move(activated);
  active = true;
  publish_locked(std::move(event));
}

Json MacBrokerRuntime::paired_verify(const Json& command) {
  const Device selected = device(command.at("selected"));
  const Device paired = device(command.at("paired"));
  const std::string& key = text(command, "tls_key");
  const std::string& attempt = text(command, "attempt");
  const std::string& epoch = text(command, "epoch");

  // One lock for the record and the route: two threads cannot both verify or claim.
  std::lock_guard lock(mutex_);
  const bool live = live_locked();
  return paired_.verify(selected, paired, route_, key, attempt, epoch, live && identity_bound, live);
}

Json MacBrokerRuntime::paired_claim(const Json& command) {
  const Device selected = device(command.at("selected"));
  const std::string& key = text(command, "tls_key");
  const std::string& attempt = text(command, "attempt");
  const std::string& epoch = text(command, "epoch");

  std::lock_guard lock(mutex_);
  const bool live = live_locked();
  return paired_.claim(selected, route_, key, attempt, epoch, live && identity_bound, live);
}

}  // namespace zyl::internet::pilot
