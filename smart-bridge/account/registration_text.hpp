#pragma once
// The text every role of a device signs to register with the backend: it
// binds the backend's challenge, the backend origin, the platform, the label
// and the key digest of each role. Pure function; any thread.
#include <string>

#include "platform/json.hpp"

namespace zyl::internet {

// The registration text of `payload` {"label", "platform", "roles"} under
// `challenge` {"challenge_id", "nonce", ...}: eight LF-separated lines for two
// roles (host first whatever the order given), seven for one, no final LF.
// A malformed challenge id or nonce, a wrong number of roles, an unknown or
// repeated role, a TAB in a native id or two roles sharing a key: Error with
// the authentication flag. Texts of the wrong size or bytes and undecodable
// keys: plain Error; missing or non-string members: the JSON library's error.
std::string registration_message(const platform::Json& payload, const platform::Json& challenge);

}  // namespace zyl::internet
