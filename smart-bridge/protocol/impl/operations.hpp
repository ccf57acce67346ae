#pragma once
// The operations of the protocol service dispatcher, one function per "op"
// word. Each reads the members it needs from the request object and answers
// a JSON value or throws; see protocol_dispatcher.hpp.
#include "platform/json.hpp"

namespace zyl::protocol::services {

using platform::Json;

// Engine-wide services.
Json hash(const Json& request);
Json internet_copy(const Json& request);
Json local_discovery(const Json& request);

// Media rules and records.
Json formats(const Json& request);
Json session_bitrate(const Json& request);
Json streaming_preferences(const Json& request);
Json bootstrap(const Json& request);
Json media(const Json& request);

// The choice of a stream's media.
Json select_player_media(const Json& request);
Json session_media(const Json& request);

// RTC identities.
Json rtc_identity(const Json& request);
Json rtc_identity_from_ready(const Json& request);

// Local configurations, scopes and session bindings.
Json local_config(const Json& request);
Json scopes(const Json& request);
Json local_binding(const Json& request);
Json validate_binding(const Json& request);

// Peer devices.
Json peer_ready(const Json& request);

// Local access envelopes, trust records, input selections and replies.
Json local_envelope(const Json& request);
Json local_envelope_bytes(const Json& request);
Json local_record(const Json& request);
Json local_inputs(const Json& request);
Json local_reply(const Json& request);

// Codec evidence and connection capability documents.
Json evidence_profile(const Json& request);
Json encoder_evidence(const Json& request);
Json connection_snapshot(const Json& request);
Json connection_error(const Json& request);
Json connection_profile(const Json& request);
Json connection_stamp(const Json& request);
Json connection_checked(const Json& request);
Json code_pair_matches(const Json& request);

}  // namespace zyl::protocol::services
