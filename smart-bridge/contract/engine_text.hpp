#pragma once
// Request text in, digests out: the engine's reading of the JSON text a C
// call hands it, and the SHA-256 it names documents by. Pure functions; any
// thread.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::internet {

// The largest request text the engine reads, in bytes.
inline constexpr std::size_t kRequestLimit = 2'097'152;

// One JSON value from a NUL-terminated request. A null text or one longer
// than kRequestLimit is the empty-code Error; malformed text is the JSON
// reader's platform::JsonError.
platform::Json parsed(const char* text);

// Lower-case hex SHA-256 of `bytes` (64 characters). Error with the
// authentication flag when the input exceeds 4 GiB or hashing fails.
std::string public_digest(std::string_view bytes);

}  // namespace zyl::internet
