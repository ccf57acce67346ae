#pragma once
// Whether a stream intent still binds this account and its peer: the check
// made before an intent is validated, remembered, realised or authorised.
// Pure function; any thread.
#include "platform/json.hpp"
#include "smart-bridge/records/account_records.hpp"
#include "smart-bridge/records/device.hpp"
#include "smart-bridge/records/stream_intent.hpp"

namespace zyl::internet {

// True when, in this order: the account is healthy (status 2, last good
// contact under 45 s ago); a host account is enabled; the peer takes
// host-initiated requests and is allowed on the internet; the intent's own
// side (the host's for Role::host) names this account's device, native id
// and fingerprint and its other side names the peer's; the peer is a ready
// native peer; and `pairings` (an array of at most 256) holds the intent's
// pairing, unrevoked, with internet enabled and the intent's generation.
// Never throws: anything malformed answers false.
bool current(const StreamIntent& intent, Role role, const Snapshot& snapshot, const Device& peer,
             const platform::Json& pairings);

}  // namespace zyl::internet
