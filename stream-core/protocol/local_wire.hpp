#pragma once
// The local access protocol's wire: typed readers for one member of a
// received JSON object, the reader that turns received bytes into an object,
// the plain and the canonical-envelope line writers, and the check that a
// reply answers the request that was sent. Stateless; every function may run
// on any thread at once.
//
// Failures: a member of the wrong type or form is ZYLControlError
// invalidRequest, a frame or reply that does not answer what was asked is
// invalidResponse, a line that would be too long is responseTooLarge. JSON
// syntax and serialisation errors stay the JSON reader's and writer's own
// (platform::JsonError).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::core::ZYLLocalWire {

inline constexpr std::string_view kProduct = "ZYLStreamLocalAccess";
inline constexpr std::int64_t kContractVersion = 4;
// Lines of the protocol are at most this many bytes including the line feed.
inline constexpr std::size_t kMaximumLine = 16384;

// The member `name` of `object`, or a null value when it is absent (or when
// `object` is not an object). Readers refuse null like any other wrong type.
const platform::Json& member(const platform::Json& object, std::string_view name);

// A string of at most `maximum` UTF-8 bytes, empty only when `empty`, with
// no byte below 0x20 and no 0x7F.
std::string text(const platform::Json& value, std::size_t maximum, bool empty = false);
// Exactly `length` characters of "0123456789abcdef", or "" when `empty`.
std::string hex(const platform::Json& value, std::size_t length, bool empty = false);
// A JSON integer within the signed 64-bit range: no boolean, no number with
// a fraction or exponent, no string.
std::int64_t integer(const platform::Json& value);
// A JSON boolean; 0 and 1 are refused.
bool flag(const platform::Json& value);

// Received bytes (without the line feed) to an object. The byte count must
// be below `maximum`, else invalidResponse; a top level that is not an object
// is invalidResponse.
platform::Json object(std::string_view bytes, std::size_t maximum);

// Compact JSON, members sorted by name, plus one line feed. The serialisation
// must be shorter than `maximum`, else responseTooLarge.
std::string line(const platform::Json& object, std::size_t maximum);

// The plain line, checked and rewritten by the canonical envelope writer:
// "product" and "version" first, the other members sorted, plus a line feed.
// An envelope the writer refuses is invalidRequest.
std::string envelopeLine(const platform::Json& object, std::size_t maximum);

// Checks that `reply` answers `request` (the object that was sent) on a
// connection where this device presented `localKey` and the peer `peerKey`;
// returns the reply's "state". "record", "payload" and "inputDevices" are
// left to the caller.
std::string replyState(const platform::Json& reply, const platform::Json& request, std::string_view localKey,
                       std::string_view peerKey);

}  // namespace zyl::core::ZYLLocalWire
