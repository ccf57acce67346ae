#pragma once
// The engine JSON bridge: the one place where the client turns a request into
// engine text, an engine reply back into a value or a ZYLSmartError, and
// releases the reply. Stateless; any thread. Each call blocks its caller for
// the length of the C call.
//
// Failures: ZYLSmartError "contract_limit" (request too large or not UTF-8)
// and "invalid_contract" (null or malformed reply), both with
// authentication false and status 0; a failure reply's own code,
// authentication and status; and the JSON reader's or writer's own
// platform::JsonError, passed on unchanged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::smart::ZYLSmartJSON {

using Json = platform::Json;

// The largest request the bridge sends and the largest reply it reads, in bytes.
inline constexpr std::size_t documentLimit = 2'097'152;

// One JSON-taking C entry of the engine: it reads the NUL-terminated request
// during the call only and hands back a reply the caller owns.
using EngineCall = std::function<char*(const char* request)>;

// The request encoding every wrapper shares: compact, members sorted, top-level
// scalars allowed. A NaN or infinite number is the writer's JsonError; text
// over documentLimit bytes or not UTF-8 is "contract_limit".
std::string encoded(const Json& value);

// Encodes `request`, calls `entry` with it, and decodes the reply with
// result(). The entry is not called when encoding fails.
Json call(const Json& request, const EngineCall& entry);

// call() on the engine's protocol services (zyl_mac_protocol).
Json checked(const Json& request);

// Takes ownership of a reply of any zyl_mac_* call (null allowed) and
// releases it with zyl_mac_string_free exactly once, whatever the outcome.
// Success is {"ok": true, "value": V}: V (JSON null included). Anything else
// throws ZYLSmartError with the reply's "code" (if text, else
// "invalid_contract"), "authentication" (if a boolean, else false) and
// "status" (if an integer, else 0).
Json result(char* reply);

// A JSON object from bytes: empty, over documentLimit or a top-level array is
// "invalid_contract"; malformed text and a bare top-level scalar are the
// reader's JsonError.
Json object(std::string_view bytes);

// encoded() of any value, for texts that are compared or stored.
std::string text(const Json& value);

// Compact, members sorted, UTF-8 unescaped: the writer DesktopWire shares.
// JsonError for NaN, infinity and text that is not UTF-8.
std::string written(const Json& value);

// The transport revision, read once per process from the engine (12).
std::int64_t networkRevision();

}  // namespace zyl::smart::ZYLSmartJSON
