// A host's lease as a player's desktop session takes it in: fresh and
// already approved, on the local network and over the internet. Whatever
// the lease, the session's stored request, grant and inputs keep their
// rules.
#include <optional>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_json.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/desktop/tests/desktop_documents.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/session/lease/session_lease.hpp"

namespace {

using zyl::platform::Json;
using zyl::player::SessionLease;
namespace Wire = zyl::smart::DesktopWire;
namespace docs = zyl::test::desktop;

SessionLease prepared(bool internet, bool approved) {
  SessionLease session;
  session.requestedExtras = Wire::kInputScope;
  session.grantedInputs = 3;
  session.hostID = "host-studio";
  session.clientID = docs::kClientRequestId;
  session.source = docs::source();
  Json approval = docs::lease("approved", true);
  if (internet) {
    session.internet = true;
    session.smartMedia = docs::smartMedia();
    session.rtcIdentity = docs::rtcIdentity();
    session.requestedInputs = 3;
    approval["rtc"] = docs::rtcIdentity();
    approval["internetMedia"] = docs::smartMedia();
    approval["inputDevices"] = 3;
  }
  if (approved) session.accept(approval);
  return session;
}

}  // namespace

ZYL_FUZZ_TARGET(player_lease) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const auto lease = zyl::fuzz::jsonDocument(in.rest());
  if (!lease) return;
  SessionLease session = prepared((choice & 1) != 0, (choice & 2) != 0);
  const SessionLease before = session;
  try {
    session.accept(*lease);
  } catch (const Wire::Failure&) {
  } catch (const zyl::smart::ZYLSmartError&) {
  } catch (const zyl::player::DesktopRequestFailure&) {
  } catch (const zyl::platform::JsonError&) {
  }
  // What was stored once is never replaced.
  if (!before.requestID.empty()) ZYL_FUZZ_CHECK(session.requestID == before.requestID);
  if (before.enginePort != 0) ZYL_FUZZ_CHECK(session.enginePort == before.enginePort);
  // A repeated approval may bring a fresher lease (its expiry, say), but
  // never another grant.
  if (!before.sessionID.empty()) {
    ZYL_FUZZ_CHECK(session.sessionID == before.sessionID);
    ZYL_FUZZ_CHECK(session.generation == before.generation);
    ZYL_FUZZ_CHECK(session.grant.has_value());
    for (const char* kept : {"sessionId", "authorizationGeneration", "grantedScopes", "transportToken"})
      ZYL_FUZZ_CHECK(session.grant->value(kept, Json()) == before.grant->value(kept, Json()));
    if (session.internet)
      ZYL_FUZZ_CHECK(session.grant->value("inputDevices", Json()) == before.grant->value("inputDevices", Json()));
  }
  // A grant is stored whole, with what it grants.
  ZYL_FUZZ_CHECK(session.sessionID.empty() == !session.grant.has_value());
  if (session.grant && !before.grant) {
    ZYL_FUZZ_CHECK((*session.grant)["sessionId"] == session.sessionID);
    ZYL_FUZZ_CHECK((*session.grant)["authorizationGeneration"] == session.generation);
    ZYL_FUZZ_CHECK((session.grantedInputs & ~(session.internet ? session.requestedInputs : 15)) == 0);
    ZYL_FUZZ_CHECK((session.grantedExtras != 0) == (session.grantedInputs != 0));
    ZYL_FUZZ_CHECK((*session.grant)["grantedScopes"]["audio"] == true);
  }
}
