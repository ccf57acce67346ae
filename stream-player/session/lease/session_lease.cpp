/*
 * Holds a host's lease against the state the session already has, then moves that state forward
 * and names the next step. Shape and engine are checked first, then the identity of the request,
 * then the status. A first lease fills in the request id and port, and an approval fills in the
 * session id, generation and grant. Later leases must repeat what was filled in, whatever their
 * status.
 */
#include "stream-player/session/lease/session_lease.hpp"

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-player/records/desktop_request_failure.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;

namespace {

constexpr std::uint16_t kInputScope = wire::kInputScope;
constexpr int kKeyboardOnly = 2;

void require(bool condition) {
  if (!condition) throw wire::Failure::invalid();
}

smart::ZYLSmartError smartFailure(const char* code) { return smart::ZYLSmartError(code, false, 0); }

// An absent document reads as an empty object, so a lease without media matches a session without
// media. The static object keeps the returned reference valid.
const Json& media(const std::optional<Json>& document) {
  static const Json kEmpty = Json::object();
  return document ? *document : kEmpty;
}

}  // namespace

std::string SessionLease::encodedSource(const Json& source) { return wire::encode(source, wire::limit); }

SessionLease::Step SessionLease::accept(const Json& lease) {
  // The lease's own shape, and an engine that has not changed under it.
  if (internet) {
    if (!smartMedia) throw DesktopRequestFailure::invalidHost();
    wire::internetLease(lease, rtcIdentity, *smartMedia, requestedExtras);
  } else {
    wire::lease(lease, requestedExtras, windowsSignIn);
    const bool smartEngine = engine == host::ZYLStreamEngine::smart;
    const auto localEngine = lease.find("localEngine");
    // A missing localEngine, or a value other than "smart", counts as not smart.
    const bool leaseSmart = localEngine != lease.end() && *localEngine == "smart";
    if (leaseSmart != smartEngine) throw smartFailure("stream_engine_changed");
    if (smartEngine) {
      const auto leaseMedia = lease.find("smartMedia");
      const Json& offered = leaseMedia != lease.end() ? *leaseMedia : media(std::nullopt);
      if (offered != media(smartMedia)) throw smartFailure("stream_engine_changed");
    }
  }

  // The lease answers this request for this source.
  require(wire::text(lease, "hostId", 128) == hostID);
  require(wire::id(lease, "clientRequestId") == clientID);
  require(encodedSource(wire::dictionary(lease, "source")) == encodedSource(source));
  const std::string request = wire::id(lease, "requestId");
  // An empty id means none has been learned yet. The port uses 0 the same way, which the 1 to
  // 65535 range keeps free as a marker.
  if (requestID.empty()) {
    requestID = request;
  } else {
    require(request == requestID);
  }
  const std::int64_t port = wire::integer(lease, "enginePort", 1, 65535);
  if (enginePort == 0) {
    enginePort = port;
  } else {
    require(port == enginePort);
  }

  // Once approved, a lease repeats the grant it was approved with.
  if (!sessionID.empty()) {
    require(grant.has_value());
    require(wire::encode(wire::dictionary(*grant, "grantedScopes"), wire::limit) ==
            wire::encode(wire::dictionary(lease, "grantedScopes"), wire::limit));
    if (internet)
      require(wire::integer(*grant, "inputDevices", 0, 7) == wire::integer(lease, "inputDevices", 0, 7));
    require(wire::id(lease, "sessionId", true) == sessionID);
    require(wire::id(lease, "authorizationGeneration", true) == generation);
    const auto granted = grant->find("transportToken");
    const auto token = lease.find("transportToken");
    // Presence is compared first: a token on one side fails, and none on either side passes.
    require((granted != grant->end()) == (token != lease.end()));
    if (token != lease.end()) require(*token == *granted);
  }

  const std::string status = wire::text(lease, "status", 128);
  if (status == "approved") {
    if (stopping) return Step::ignored;
    if (internet) {
      grantedInputs = static_cast<int>(wire::integer(lease, "inputDevices", 0, 7));
      // The grant may narrow the request but not widen it. With 3 requested, a grant of 7 leaves 7
      // & ~3 = 4 and is denied, while 2 passes.
      if ((grantedInputs & ~requestedInputs) != 0) throw smartFailure("scope_denied");
    }
    const Json& scopes = wire::dictionary(lease, "grantedScopes");
    const std::uint16_t mask = wire::scope(scopes, true, requestedExtras);
    grantedExtras = mask & kInputScope;
    // Scope and device mask must agree both ways. Without internet, grantedInputs is the value the
    // session brought in.
    if (((mask & kInputScope) != 0) != (grantedInputs != 0)) throw smartFailure("scope_denied");
    const bool audio = wire::boolean(scopes, "audio");
    if (windowsSignIn) {
      require(!audio && grantedInputs == kKeyboardOnly);
    } else {
      require(audio);
    }
    // A filled sessionID turns on the repeat checks above for later leases.
    sessionID = wire::id(lease, "sessionId");
    generation = wire::id(lease, "authorizationGeneration");
    grant = lease;
    return Step::approved;
  }
  if (status == "pending") return Step::pending;
  if (status == "windows_unlocked") {
    // An unlock makes sense only after an approved sign-in session.
    require(windowsSignIn && !sessionID.empty() && grant.has_value());
    return Step::windowsUnlocked;
  }
  terminalStatus = status;
  return Step::terminal;
}

}  // namespace zyl::player
