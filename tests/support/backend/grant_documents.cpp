/*
 * Builds matching sample documents for one host and player pair: account snapshots, device
 * listings, signaling grants, bindings and their digests. They draw on the same fields for
 * identities, pairing and times, so a change to a field shows in each document built afterwards
 * that uses it. An active grant embeds the descriptor, which in turn wraps the binding and its
 * digest; a setup grant stops before that. The desktop grant stands apart, made from its arguments
 * and fixed values.
 */
#include "tests/support/backend/grant_documents.hpp"

#include <ctime>
#include <stdexcept>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::test::backend {

using internet::Role;
using platform::Json;

namespace {

using Side = GrantDocuments::Side;

const Side kHost{"6a1d0b9e-4c2f-4e7a-b8d3-0f5e9c1a2b4d", "host-7Q4K.local",
                 "4d2f8a1c6e0b9d3f7a5c1e8b2d6f0a4c9e3b7d1f5a8c2e6b0d4f9a3c7e1b5d8f", "linux"};
const Side kPlayer{"c7e2a9f4-1b6d-4d3a-9e5f-2a8c0b7d6e1f", "{0F9E8D7C-6B5A-4938-A7B6-C5D4E3F2A1B0}",
                   "9b3e7f1a5d2c8e4b0f6a9d3c7e1b5f8a2d6c0e4b9f3a7d1c5e8b2f6a0d4c9e3b", "windows"};

// Gives the peer's role, so that one grant builder can serve both ends.
Role otherRole(Role role) { return role == Role::host ? Role::player : Role::host; }

}  // namespace

GrantDocuments::GrantDocuments(platform::WallTime now)
    : now(std::chrono::floor<std::chrono::seconds>(now)), host(kHost), player(kPlayer) {}

internet::Snapshot GrantDocuments::account(Role role) const {
  const Side& side = role == Role::host ? host : player;
  internet::Snapshot snapshot;
  snapshot.status = 2;
  // Only the host's own snapshot has this on, whereas listed() reports internet_enabled as true
  // for both roles.
  snapshot.enabled = role == Role::host;
  snapshot.device_id = side.device_id;
  snapshot.native_id = side.native_id;
  snapshot.fingerprint = side.fingerprint;
  return snapshot;
}

internet::Device GrantDocuments::listed(Role role) const {
  const Side& side = role == Role::host ? host : player;
  internet::Device device;
  device.id = side.device_id;
  device.label = role == Role::host ? "Studio desktop" : "Laptop";
  device.platform = side.platform;
  device.kind = std::string(internet::role_name(role));
  device.fingerprint = side.fingerprint;
  device.online = true;
  device.internet_enabled = true;
  device.internet_allowed = true;
  device.transport_version = 12;
  device.native_role = std::string(internet::role_name(role));
  device.native_id = side.native_id;
  device.transport_engines = {"libwebrtc"};
  device.host_initiated_requests = true;
  return device;
}

// The role decides the endpoint, its peer and the token; the native session part is the same for
// both sides, naming host and player outright.
Json GrantDocuments::grant(Role role) const {
  Json iceServers = Json::array({{{"urls", "stun:stun.example.net:3478"}}});
  // The relay flag governs three places that have to agree: this second server with its
  // credentials, the credential type, and the ICE expiry, which is null rather than left out when
  // there is only STUN. A reader also meets both shapes of "urls", a single string above and an
  // array here.
  if (relay)
    iceServers.push_back({{"urls", Json::array({"turn:relay.example.net:3478?transport=udp",
                                                "turns:relay.example.net:5349?transport=tcp"})},
                          {"username", "1767225660:c7e2a9f4"},
                          {"credential", "q2F0FVA7zx5nO0XhXDKoaPlzwL=="}});
  const Json grant{{"roomId", room_id},
                   {"generation", generation},
                   {"endpointId", (role == Role::host ? host : player).device_id},
                   {"peerEndpointId", (otherRole(role) == Role::host ? host : player).device_id},
                   {"tokenType", "Bearer"},
                   {"scopes", Json::array({"signaling:connect", "signaling:send"})},
                   {"token", role == Role::host ? host_token : player_token},
                   {"expiresAt", time_text(now + grant_lifetime)},
                   {"iceServers", iceServers},
                   {"credentialType", relay ? "ephemeral" : "stun_only"},
                   {"iceExpiresAt", relay ? Json(time_text(now + ice_lifetime)) : Json(nullptr)}};
  Json session{{"transport_version", 12},
               {"pairing_id", pairing_id},
               {"pairing_generation", generation},
               {"input_devices", input_devices},
               {"requested_scopes", requested_scopes},
               {"transport_engine", "libwebrtc"},
               {"host_native_id", host.native_id},
               {"player_native_id", player.native_id},
               {"host_fingerprint", host.fingerprint},
               {"player_fingerprint", player.fingerprint},
               {"phase", "setup"}};
  if (active) {
    // The descriptor is built once and both members are taken from it, so the digest belongs to
    // the very binding sent with it.
    const Json activation = descriptor();
    session["phase"] = "active";
    session["binding"] = activation["binding"];
    session["binding_digest"] = activation["binding_digest"];
  }
  return Json{{"access_request_id", access_request_id},
              {"slug", "tavorin"},
              {"socket_url", std::string(internet::signaling_origin)},
              {"socket_path", "/socket.io"},
              {"host_session_grant", false},
              {"grant", grant},
              {"native_session", session}};
}

Json GrantDocuments::desktop_grant(const Json& rtc, const std::string& host_native_id) {
  return {{"status", "approved"},
          {"hostId", host_native_id},
          {"grantedScopes", {{"video", true}, {"audio", true}, {"input", true}}},
          {"inputDevices", 3},
          {"rtc", rtc},
          {"sessionId", kDesktopSession},
          {"authorizationGeneration", "1a2b3c4d5e6f708192a3b4c5d6e7f809"},
          {"source", {{"generation", kDesktopSource}}}};
}

Json GrantDocuments::binding() const {
  internet::webrtc::Identity identity;
  // 64 characters is the length of a SHA-256 in hexadecimal, and both letters are hexadecimal
  // digits. The two sides differ so that swapping them changes the document.
  identity.host_dtls_sha256 = std::string(64, 'd');
  identity.player_dtls_sha256 = std::string(64, 'e');
  const internet::webrtc::Media media{1920, 1080, 60, 20, "h264", "high", "normal"};
  Json binding{{"access_request_id", access_request_id},
               {"host_device_id", host.device_id},
               {"player_device_id", player.device_id},
               {"host_native_id", host.native_id},
               {"player_native_id", player.native_id},
               {"host_fingerprint", host.fingerprint},
               {"player_fingerprint", player.fingerprint},
               {"pairing_generation", generation},
               {"native_session_id", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
               {"native_authorization_generation", "1a2b3c4d5e6f708192a3b4c5d6e7f809"},
               {"source_generation", "9f8e7d6c5b4a39281706f5e4d3c2b1a0"},
               {"rtc", identity.json()},
               {"media", media.json()},
               {"scopes", requested_scopes},
               {"expires_at", time_text(now + binding_lifetime)},
               {"transport_engine", "libwebrtc"},
               {"session_lifetime", "host_consent"}};
  // JSON arrays compare in order, so both orders of the pair are spelled out. The match is exact:
  // a third scope, or "screen" alone, does not count.
  const bool signIn = requested_scopes == Json::array({"input", "screen"}) ||
                      requested_scopes == Json::array({"screen", "input"});
  // Otherwise the member is absent, not false, which matters because the digest covers the text of
  // the whole binding.
  if (signIn) binding["windows_sign_in"] = true;
  return binding;
}

Json GrantDocuments::descriptor() const { return descriptor(binding()); }

// Takes any binding, so a test can alter one and still get a digest that fits it. The digest is a
// snapshot: editing the binding inside the result afterwards leaves it stale, and the descriptor
// has to be built again.
Json GrantDocuments::descriptor(const Json& binding) {
  return Json{{"phase", "active"},
              {"binding", binding},
              {"binding_digest", internet::public_digest(platform::writeJsonSorted(binding))}};
}

std::string GrantDocuments::time_text(platform::WallTime time) {
  // Flooring first settles the rounding, which the standard leaves open for to_time_t: 05.9
  // seconds is written as 05.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm utc{};
  // gmtime_r fails when the year does not fit its field; without this check the zeroed fields
  // would be printed as if they were a date.
  if (gmtime_r(&seconds, &utc) == nullptr) throw std::runtime_error("time out of range");
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace zyl::test::backend
