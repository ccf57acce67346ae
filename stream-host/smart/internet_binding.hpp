#pragma once
// The session binding the host commits for an approved internet request:
// the six members the attempt attested, the access's identities from the
// attempt's own configuration, an expiry as far ahead as the access has
// time left (at most 120 s), and the continuous WebRTC transport. The
// backend returns it with its digest and both attempts check every member.
#include "platform/clock.hpp"
#include "platform/json.hpp"

namespace zyl::host {

// `attested` is the answer of "attest", `snapshot` the attempt's snapshot,
// `now` the wall clock. Throws DesktopWire::Failure "invalid" for a member
// it cannot read, and ZYLSmartError "PILOT_EXPIRED" when the access has 3 s
// or less left: no binding then lives long enough for the backend to take
// it, so nothing is committed and the attempt ends as one that ran out.
platform::Json internetBinding(const platform::Json& attested, const platform::Json& snapshot, platform::WallTime now);

}  // namespace zyl::host
