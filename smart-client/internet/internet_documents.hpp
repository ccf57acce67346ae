#pragma once
// The two documents an internet session writes for the signaling library:
// the route it is created with, and one signal per offer, answer or
// candidate of the WebRTC session. Pure functions.
#include <cstdint>

#include "platform/json.hpp"

namespace zyl::smart::internet_documents {

// From an attempt's snapshot (checked: "config" and "response" objects, the
// configuration's "role" text): "access_request_id", "peer", "remaining_ms",
// "response", "role", "self" and "transport_epoch" 1. The identities of the
// two roles come from the configuration's "<role>_device_id",
// "<role>_native_id" and "<role>_fingerprint".
platform::Json route(const platform::Json& snapshot);

// A "description" or "candidate" event of the WebRTC session as the signal
// the peer receives: the event's transport fields under "payload", stamped
// with `revision` and transport epoch 1.
platform::Json signal(const platform::Json& event, std::int64_t revision);

}  // namespace zyl::smart::internet_documents
