#pragma once
// The configuration document of a WebRTC session: which kind of connection it
// is, its attempt identifier, and the full check of a local (same network)
// configuration. Pure functions; any thread.
//
// Refusals are std::invalid_argument carrying one upper-case code. A required
// member that is missing, or of the wrong JSON type where a text or a boolean
// is read, is the JSON library's own error.
#include <string>

#include "platform/json.hpp"

namespace zyl::internet::webrtc {

// "connection_kind" (absent reads as "internet"): true for "local", false for
// "internet", "RTC_CONNECTION_KIND" for any other text.
bool local_connection(const platform::Json& configuration);

// The 32 lower-case hex digits naming the attempt: "attempt_id" of a local
// configuration as it stands, "access_request_id" of an internet one with
// its dashes removed. Anything else is "RTC_ATTEMPT".
std::string attempt_id(const platform::Json& configuration);

// Refuses, at the first fault in this order: a connection that is not local
// ("RTC_CONNECTION_KIND"); the attempt id ("RTC_ATTEMPT"); "native_session_id",
// "native_authorization_generation", "source_generation" (32 lower-case hex),
// "host_native_id" and "player_native_id" (1..256 bytes, nothing below 0x20,
// no 0x7F, different), "host_fingerprint" and "player_fingerprint" (64
// lower-case hex, different) ("RTC_LOCAL_IDENTITY"); "ice_servers" (an empty
// array), "relay_only" (false or absent), "local_addresses" and
// "peer_addresses" (1..16 texts of 1..128 bytes without CR, LF, TAB or space)
// ("RTC_LOCAL_NETWORK"); any of "access_request_id", "room_id",
// "host_device_id", "player_device_id", "pairing_generation"
// ("RTC_LOCAL_ISSUER"); "profile" ("RTC_SCHEMA"). Other members pass.
void local_config(const platform::Json& configuration);

}  // namespace zyl::internet::webrtc
