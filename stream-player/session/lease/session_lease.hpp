#pragma once
// SessionLease: what a player's desktop session knows of its request and
// grant, and the rules a host's lease must pass to be taken into it. The
// session copies its fields in, runs accept(), and copies them back; the
// caller then acts on the returned step (report, end, reconnect). A plain
// value; any thread.
//
// Failures: the DesktopWire validators' errors, DesktopWire::Failure
// invalid for a lease of another host, request, source, port, session,
// generation, scopes or token, ZYLSmartError "stream_engine_changed" and
// "scope_denied", DesktopRequestFailure::invalidHost for an internet lease
// without a media document. A failure leaves `requestID`, `enginePort` and,
// on the approved path, the fields stored before the failing check.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"

namespace zyl::player {

struct SessionLease {
  using Json = platform::Json;

  // What the lease asks of the session once it is accepted.
  enum class Step {
    ignored,          // approved while stopping
    approved,         // stored; then as pending
    pending,          // waiting texts, unless active
    windowsUnlocked,  // end and reconnect on the same source
    terminal,         // `terminalStatus` holds the status
  };

  // Read.
  bool internet = false;
  std::optional<Json> smartMedia;
  Json rtcIdentity = Json::object();
  std::uint16_t requestedExtras = 0;
  int requestedInputs = 0;
  bool windowsSignIn = false;
  host::ZYLStreamEngine engine = host::ZYLStreamEngine::native;
  std::string hostID;
  std::string clientID;
  Json source = Json::object();
  bool stopping = false;
  // Read and written.
  std::string requestID;
  std::int64_t enginePort = 0;
  std::string sessionID;
  std::string generation;
  std::optional<Json> grant;
  std::uint16_t grantedExtras = 0;
  int grantedInputs = 0;
  std::optional<std::string> terminalStatus;

  Step accept(const Json& lease);

  // The canonical bytes of a source (sorted keys, at most 16,384 bytes).
  static std::string encodedSource(const Json& source);
};

}  // namespace zyl::player
