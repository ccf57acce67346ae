#pragma once
// The host's lease of a local smart desktop session, checked field by field
// against the configuration the local side built for it. Stateless; any
// thread.
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace zyl::smart::local_grant {

// Is the configuration's "windows_sign_in" exactly true.
bool signIn(const platform::Json& config);
// The scopes approved by `grant`, for the WebRTC session: {"input",
// "screen"} for a sign-in session, else "screen", "audio" and "input" when
// input was granted. Throws ZYLSmartError "local_rtc_grant" for a lease that
// does not match the configuration, and DesktopWire::Failure (or the
// engine's "media" refusal) for one that is malformed.
std::vector<std::string> approvedScopes(const platform::Json& config, const platform::Json& grant);

}  // namespace zyl::smart::local_grant
