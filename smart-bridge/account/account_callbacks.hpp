#pragma once
// The three application callbacks an account reaches the outside through
// (identity, http, sign), and the adapters that make them the session's
// HTTP function and identity. A callback takes its context and a compact
// JSON request and answers a JSON text from malloc, or NULL; the text is
// freed here exactly once. Called on the account's worker thread only.
#include <cstdint>
#include <span>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/account/backend_session.hpp"

namespace zyl::internet {

using Callback = char* (*)(void* context, const char* request_json);

// The largest text the signer hands the sign callback, before base64.
inline constexpr std::size_t kSignedBytes = 8'192;

// Calls `function` with `request` and answers the parsed reply. A NULL
// function, a NULL reply or one longer than 2,097,152 bytes is a plain
// failure; a malformed reply or one nested deeper than the JSON reader takes
// is the JSON reader's error.
platform::Json callback(Callback function, void* context, const platform::Json& request);

// {"method", "path", "bearer", "body"} through the http callback; the reply's
// "status" and "body" are required, "retry_after" optional. Refuses before
// calling once the stop token has fired.
HttpFunction http_function(Callback http, void* context);

// {} through the identity callback for "native_id", "fingerprint" and
// "public_key"; the identity's signer keeps `sign` and `context`.
IdentityFunction identity_function(Callback identity, Callback sign, void* context);

// {"message": base64 of the bytes} through the sign callback; answers its
// "signature" as given. More than kSignedBytes bytes is a plain failure
// before anything is called.
std::string sign_bytes(Callback sign, void* context, std::span<const std::uint8_t> bytes);

}  // namespace zyl::internet
