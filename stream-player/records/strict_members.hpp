#pragma once
// Readers of saved player records: every member required and of exactly its
// JSON type, whole JSON integers only (1.0 and "1" are refused). Each throws
// platform::JsonError naming the member.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::player::strict {

const platform::Json& member(const platform::Json& object, std::string_view key);
std::string text(const platform::Json& object, std::string_view key);
bool boolean(const platform::Json& object, std::string_view key);
std::int64_t integer(const platform::Json& object, std::string_view key);
// An integer within [low, high].
std::int64_t integer(const platform::Json& object, std::string_view key, std::int64_t low, std::int64_t high);

}  // namespace zyl::player::strict
