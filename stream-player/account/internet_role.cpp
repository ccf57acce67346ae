/*
 * Maps each role to its word and back by exact, case-sensitive comparison; the JSON forms rest on
 * that pair, so decoding "Host" or null throws before the role is assigned.
 */
#include "stream-player/account/internet_role.hpp"

#include <string>

namespace zyl::player {

std::string_view rawValue(InternetRole role) { return role == InternetRole::host ? "host" : "player"; }

std::optional<InternetRole> internetRole(std::string_view raw) {
  if (raw == "host") return InternetRole::host;
  if (raw == "player") return InternetRole::player;
  return std::nullopt;
}

void to_json(platform::Json& json, const InternetRole& role) { json = std::string(rawValue(role)); }

void from_json(const platform::Json& json, InternetRole& role) {
  // The string check comes first because get_ref throws its own error for another type.
  const auto known = json.is_string() ? internetRole(json.get_ref<const std::string&>()) : std::nullopt;
  if (!known) throw platform::JsonError("an internet role is \"host\" or \"player\"");
  role = *known;
}

}  // namespace zyl::player
