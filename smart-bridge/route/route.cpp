#include "smart-bridge/route/route.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-bridge/records/timestamp.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/route/impl/expiry_window.hpp"
#include "smart-bridge/route/scope_vocabulary.hpp"

namespace zyl::internet::pilot {

using platform::Json;

namespace {

constexpr std::int32_t kMaxGeneration = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kMaxIceServers = 32;
constexpr std::size_t kMaxIceUrls = 32;
constexpr std::size_t kMaxUrlLength = 2'048;
constexpr std::size_t kMaxTokenLength = 16'384;
constexpr std::string_view kRoomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

void require(bool condition) {
  if (!condition) throw Error(false);
}

// A member that must hold exactly this value; absent, it is the JSON library's error.
void expect(const Json& object, std::string_view key, const Json& value) { require(object.at(key) == value); }

bool roomId(std::string_view text) {
  return text.size() == 43 && text.find_first_not_of(kRoomAlphabet) == std::string_view::npos;
}

// Who is who: this device from its account, the peer as the backend lists it.
void checkDevices(Role role, const Snapshot& snapshot, const Device& peer) {
  require(uuid(snapshot.device_id));
  require(uuid(peer.id) && peer.id != snapshot.device_id);
  require(lower_hex(snapshot.fingerprint, 64) && lower_hex(peer.fingerprint, 64));
  require(native_id(snapshot.native_id) && native_id(peer.native_id));
  require(peer.transport_version == static_cast<std::int32_t>(contract::transport));
  require(peer.native_role == (role == Role::player ? "host" : "player"));
}

// The ICE servers, bounded in number and size; answers whether any is a relay.
bool checkIceServers(const Json& servers) {
  require(servers.is_array() && servers.size() <= kMaxIceServers);
  std::size_t urlCount = 0;
  bool relay = false;
  for (const Json& server : servers) {
    const Json& given = server.at("urls");
    const Json single = given.is_string() ? Json::array({given}) : Json();
    const Json& urls = given.is_string() ? single : given;
    require(urls.is_array() && !urls.empty());
    urlCount += urls.size();
    require(urlCount <= kMaxIceUrls);
    for (const Json& url : urls) {
      require(url.is_string());
      const auto& text = url.get_ref<const std::string&>();
      // "@" and "#" would let a URL smuggle credentials or a fragment past the fields below.
      require(text.size() <= kMaxUrlLength && text.find_first_of("\r\n@#") == std::string::npos);
      const bool turn = text.starts_with("turn:") || text.starts_with("turns:");
      require(turn || text.starts_with("stun:") || text.starts_with("stuns:"));
      if (turn) {
        bounded(server, "username", 512);
        bounded(server, "credential", 1'024);
        relay = true;
      }
    }
  }
  return relay;
}

// Steps 7 to 15: the signaling grant and its expiries.
void readGrant(const Json& grant, Route& route, const Snapshot& snapshot, const Device& peer,
               const WallClock& clock) {
  route.room_id = bounded(grant, "roomId", 43);
  require(roomId(route.room_id));
  route.generation = integer(grant, "generation", 1, kMaxGeneration);
  require(grant.at("endpointId") == snapshot.device_id);
  require(grant.at("peerEndpointId") == peer.id);
  expect(grant, "tokenType", "Bearer");
  expect(grant, "scopes", Json::array({"signaling:connect", "signaling:send"}));
  const std::string token = bounded(grant, "token", kMaxTokenLength);
  require(std::count(token.begin(), token.end(), '.') == 2);

  const platform::WallTime expiry = timestamp(bounded(grant, "expiresAt", 160));
  const platform::WallTime now = impl::wallNow(clock);
  const platform::Nanoseconds steadyNow = platform::monotonicNow();
  const std::int64_t ahead = impl::microsUntil(expiry, now);
  require(impl::beyondMargin(ahead) && ahead <= impl::kLatestExpiryMicros);
  route.deadline = std::min(route.deadline, impl::steadyLimit(steadyNow, ahead));

  if (checkIceServers(grant.at("iceServers"))) {
    expect(grant, "credentialType", "ephemeral");
    require(!grant.at("iceExpiresAt").is_null());
    const platform::WallTime iceExpiry = timestamp(bounded(grant, "iceExpiresAt", 160));
    const std::int64_t iceAhead = impl::microsUntil(iceExpiry, now);
    require(impl::beyondMargin(iceAhead) && iceExpiry <= expiry);
    route.deadline = std::min(route.deadline, impl::steadyLimit(steadyNow, iceAhead));
  } else {
    expect(grant, "credentialType", "stun_only");
    require(grant.at("iceExpiresAt").is_null());
  }
}

// Steps 16 to 23: the native session the grant was issued for.
void readNativeSession(const Json& session, Route& route, const Snapshot& snapshot, const Device& peer) {
  const auto transport = static_cast<std::int32_t>(contract::transport);
  integer(session, "transport_version", transport, transport);
  route.pairing_id = bounded(session, "pairing_id", 36);
  require(uuid(route.pairing_id));
  require(integer(session, "pairing_generation", 1, kMaxGeneration) == route.generation);
  route.input_devices = static_cast<std::uint8_t>(integer(session, "input_devices", 0, 7));

  const Json& requested = session.at("requested_scopes");
  route.windows_sign_in =
      requested == Json::array({"input", "screen"}) || requested == Json::array({"screen", "input"});
  // Signing in to Windows needs a keyboard.
  if (route.windows_sign_in) require((route.input_devices & 0x2) != 0);
  route.scopes = scope_mask(requested, route.windows_sign_in);

  route.transport_engine = bounded(session, "transport_engine", 32);
  if (route.transport_engine != "libwebrtc") throw std::invalid_argument("INTERNET_TRANSPORT_INVALID");
  require(std::find(peer.transport_engines.begin(), peer.transport_engines.end(), route.transport_engine) !=
          peer.transport_engines.end());

  const Peer self{snapshot.device_id, snapshot.native_id, snapshot.fingerprint};
  const Peer other{peer.id, peer.native_id, peer.fingerprint};
  route.host.device_id = route.role == Role::host ? self.device_id : other.device_id;
  route.player.device_id = route.role == Role::host ? other.device_id : self.device_id;
  route.host.native_id = bounded(session, "host_native_id", 128);
  route.player.native_id = bounded(session, "player_native_id", 128);
  route.host.fingerprint = bounded(session, "host_fingerprint", 64);
  route.player.fingerprint = bounded(session, "player_fingerprint", 64);

  const Peer& ownSide = route.role == Role::host ? route.host : route.player;
  const Peer& otherSide = route.role == Role::host ? route.player : route.host;
  require(ownSide.native_id == self.native_id && ownSide.fingerprint == self.fingerprint);
  require(otherSide.native_id == other.native_id && otherSide.fingerprint == other.fingerprint);
}

}  // namespace

Route Route::parse(const Json& document, Role role, const Snapshot& snapshot, const Device& peer,
                   std::string_view access_request_id, platform::Nanoseconds deadline, const WallClock& clock) {
  require(uuid(access_request_id));
  require(document.at("access_request_id").get_ref<const std::string&>() == access_request_id);
  expect(document, "slug", "tavorin");
  expect(document, "socket_url", std::string(signaling_origin));
  expect(document, "socket_path", "/socket.io");
  expect(document, "host_session_grant", false);
  checkDevices(role, snapshot, peer);

  Route route;
  route.role = role;
  route.access_request_id = access_request_id;
  route.deadline = deadline;
  const Json& grant = document.at("grant");
  readGrant(grant, route, snapshot, peer, clock);
  const Json& session = document.at("native_session");
  readNativeSession(session, route, snapshot, peer);
  route.grant = grant;

  const Json& phase = session.at("phase");
  if (phase == "active") {
    route.activate(session, clock);
  } else {
    require(phase == "setup" && !session.contains("binding") && !session.contains("binding_digest"));
  }
  require(platform::monotonicNow() < route.deadline);
  return route;
}

}  // namespace zyl::internet::pilot
