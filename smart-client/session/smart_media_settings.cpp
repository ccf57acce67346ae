/*
 * Parses the settings text, has it checked as media settings and keeps the document that comes
 * back. The readers give nothing both for an absent member and for one of the wrong type, so
 * callers cannot tell these apart.
 */
#include "smart-client/session/smart_media_settings.hpp"

#include <limits>

#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart {

std::optional<ZYLSmartMediaSettings> ZYLSmartMediaSettings::checked(std::string_view text) {
  try {
    const platform::Json object = ZYLSmartJSON::object(text);
    if (!object.is_object()) return std::nullopt;
    platform::Json answer = ZYLSmartJSON::checked(platform::Json{{"op", "media"}, {"media", object}});
    if (!answer.is_object()) return std::nullopt;
    // Keeps the check's answer, not the parsed input.
    return ZYLSmartMediaSettings{std::move(answer)};
  } catch (...) {
    // A refusal of any kind is only "not configured" to the library.
    return std::nullopt;
  }
}

std::optional<std::int64_t> ZYLSmartMediaSettings::integer(const char* name) const {
  const auto found = document.find(name);
  if (found == document.end() || !found->is_number_integer()) return std::nullopt;
  // Unsigned values above the signed maximum would turn negative when converted:
  // 9223372036854775807 is returned, 9223372036854775808 is not.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return found->get<std::int64_t>();
}

std::optional<std::string> ZYLSmartMediaSettings::text(const char* name) const {
  const auto found = document.find(name);
  if (found == document.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace zyl::smart
