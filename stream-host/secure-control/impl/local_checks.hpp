#pragma once
// The smart engine's local access checks, run in process. The engine's
// protocol service runs the same functions for its "local_record",
// "local_inputs" and "local_envelope" operations but reports every failure
// as "invalid_contract"; the local store and handler answer peers with the
// check's own word, so they call the checks directly.
//
// Failures: smart::ZYLSmartError with the check's word ("invalid_request",
// "invalid_input_devices", "invalid_trust_record",
// "unsupported_local_contract"), "contract_limit" for a request over the
// engine's 2 MiB limit and "invalid_contract" for anything else the engine
// would refuse. Pure; any thread.
#include "platform/json.hpp"

namespace zyl::host::impl {

enum class LocalCheck {
  record,    // a trust record → its canonical object (masks as flag objects)
  inputs,    // {"requested", "available", "permission"} → {"allowed", "selected", "review"}
  envelope,  // a local access envelope → its canonical object
};

platform::Json localCheck(LocalCheck check, const platform::Json& value);

}  // namespace zyl::host::impl
