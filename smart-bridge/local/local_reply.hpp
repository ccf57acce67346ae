#pragma once
// The check of a target's reply to a local access envelope. Pure; any thread.
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/local/local_envelope.hpp"

namespace zyl::local {

// Returns when `reply` is a well-formed answer of the target to `request`,
// sent between the devices of `initiatorKey` and `targetKey`: it echoes the
// request, carries a known state, exactly the members that state and command
// allow ("record" only when accepted, "payload" only when a desktop request is
// authorized, an input grant only for a first stream or a pairing status), and
// any trust record names the initiator, unrevoked, granting no more than was
// asked. Throws zyl::desktop::Error "invalid_local_reply", or the word of a
// member that fails to read first ("invalid_request",
// "invalid_input_devices", a record's own words).
void validate_reply(const platform::Json& reply, const Envelope& request, std::string_view initiatorKey,
                    std::string_view targetKey);

}  // namespace zyl::local
