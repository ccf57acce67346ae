#pragma once
// The strict readers every backend document goes through: bounded texts,
// lower-case UUIDs, exact member sets, JSON integers and native identifiers.
// Pure functions; any thread.
//
// A "plain failure" is internet::Error(false). A member that is missing, or
// an object that is not one, is the JSON library's own error where a reader
// says so.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::internet {

// The member `key` as text of 1..max bytes without CR, LF or NUL. Missing
// member, non-object or non-string: the JSON library's error; empty, too
// long or a forbidden byte: plain failure.
std::string bounded(const platform::Json& object, std::string_view key, std::size_t max);

// 36 characters, "-" at 8, 13, 18 and 23, lower-case hex elsewhere.
bool uuid(std::string_view text) noexcept;

// Exactly `length` characters of lower-case hex.
bool lower_hex(std::string_view text, std::size_t length) noexcept;

namespace pilot {

// Plain failure unless `object` is an object holding exactly `names`, plus
// `optional` when that is given and present.
void keys(const platform::Json& object, std::span<const std::string_view> names,
          std::optional<std::string_view> optional = std::nullopt);
inline void keys(const platform::Json& object, std::initializer_list<std::string_view> names,
                 std::optional<std::string_view> optional = std::nullopt) {
  keys(object, std::span(names.begin(), names.size()), optional);
}

// The member as a JSON integer (signed or unsigned; never a boolean or a
// number written with a fraction, 5.0 included) within [low, high]. Missing
// member: the JSON library's error; anything else: plain failure.
std::int32_t integer(const platform::Json& object, std::string_view key, std::int32_t low, std::int32_t high);

// "{" + UUID + "}" with hex digits of either case, or 1..128 characters of
// A-Z a-z 0-9 - _ : .
bool native_id(std::string_view text) noexcept;

}  // namespace pilot
}  // namespace zyl::internet
