#pragma once
// The backend's own canonical JSON, written here rather than by the
// engine's writer so that a binding digest the backend answers catches an
// engine that serialises differently: compact, object members in ascending
// byte order of their names at every level, strings with only the escapes
// JSON requires (quote, backslash, control characters) and every other
// byte as it stands, integers in decimal.
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::test::backend {

std::string canonical_json(const platform::Json& value);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

}  // namespace zyl::test::backend
