#pragma once
// Values as they cross the socket.io connection. What the server sends is
// bounded before the session reads it: texts, lists, members and nesting.
// Pure functions; any thread.
#include <cstddef>

#include "platform/json.hpp"

namespace zyl::internet::signaling {

inline constexpr std::size_t kLargestSioText = 65'536;
inline constexpr std::size_t kMostSioElements = 64;
inline constexpr std::size_t kMostSioMembers = 64;
inline constexpr std::size_t kLongestSioKey = 128;
// Depth of the deepest value taken; the top value is at depth 0.
inline constexpr int kDeepestSioValue = 12;

// The value as the client sends it: integers become 64-bit signed.
// internet::Error for an unsigned integer beyond that range.
platform::Json to_sio(const platform::Json& value);

// The server's value at `depth` as JSON. internet::Error for a value nested
// below kDeepestSioValue, a missing or binary value, or a text, list,
// member count or key over its bound.
platform::Json from_sio(const platform::Json& value, int depth = 0);

}  // namespace zyl::internet::signaling
