#pragma once
// The engine account's default HTTP function: one backend request, described
// by JSON, run synchronously over HTTPS to the built-in backend origin.
//
// Description: {"method": "GET"|"POST"|"PUT"|"DELETE", "path": "/v1/...",
// "bearer": optional token, "body": optional object or array}. Result:
// {"status": HTTP status, "body": the parsed response, "retry_after": the
// "Retry-After" header as a signed decimal, else 0}.
//
// Failures (ZYLSmartError, authentication false, status 0):
// "invalid_api_request" for a description that cannot be sent as it is
// (nothing goes on the network); "service_unavailable" for no response within
// kWait, a transport or TLS failure, a body over 1 MiB or no HTTP response.
// A response body that is not a JSON object or array is the reader's
// platform::JsonError. An HTTP error status is a result, not a failure.
#include <chrono>

#include "platform/https/https_client.hpp"
#include "platform/json.hpp"

namespace zyl::smart::ZYLSmartHTTP {

// How long the caller waits for the whole exchange.
inline constexpr std::chrono::seconds kWait{9};

platform::Json request(const platform::Json& description,
                       const platform::HttpsClient& client = platform::HttpsClient::system());

}  // namespace zyl::smart::ZYLSmartHTTP
