#pragma once
// The backend status of an internet account, in the order of the engine's
// status codes 0 to 4.
#include "platform/json.hpp"

namespace zyl::player {

enum class InternetStatus { inactive, connecting, connected, authFailed, unavailable };

// The status a snapshot's "status" value gives: an integer held to 0..4
// (negative ones give `inactive`); anything else, or none, `unavailable`.
InternetStatus engineStatus(const platform::Json* value);

}  // namespace zyl::player
