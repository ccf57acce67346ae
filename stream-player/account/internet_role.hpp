#pragma once
// Which role an internet account serves: its raw value is the word the
// engine, the store file and the JSON forms use.
#include <optional>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::player {

enum class InternetRole { host, player };

// "host" or "player".
std::string_view rawValue(InternetRole role);
// Nothing for any other word.
std::optional<InternetRole> internetRole(std::string_view raw);

// Encoded as the raw value; decoding any other value throws platform::JsonError.
void to_json(platform::Json& json, const InternetRole& role);
void from_json(const platform::Json& json, InternetRole& role);

}  // namespace zyl::player
