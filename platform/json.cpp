#include "platform/json.hpp"

#include <set>
#include <string>
#include <vector>

namespace zyl::platform {

Json parseJson(std::string_view text) {
  // Member names seen so far, one set per open object.
  std::vector<std::set<std::string>> open;
  // `depth` counts the containers around the one that starts, so the
  // outermost starts at 0; refusing at the start builds nothing deeper.
  const auto check = [&open](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::array_start:
        if (depth >= kMaximumJsonDepth) throw JsonTooDeep("nesting deeper than " + std::to_string(kMaximumJsonDepth));
        break;
      case Json::parse_event_t::object_start:
        if (depth >= kMaximumJsonDepth) throw JsonTooDeep("nesting deeper than " + std::to_string(kMaximumJsonDepth));
        open.emplace_back();
        break;
      case Json::parse_event_t::key:
        if (!open.back().insert(parsed.get<std::string>()).second)
          throw JsonError("duplicate member name \"" + parsed.get<std::string>() + "\"");
        break;
      case Json::parse_event_t::object_end:
        open.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check);
  } catch (const Json::exception& error) {
    throw JsonError(error.what());
  }
}

std::string writeJsonSorted(const Json& value) {
  // nlohmann::json keeps object members in a std::map, i.e. byte order.
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& error) {
    throw JsonError(error.what());
  }
}

std::string writeJsonWithLeading(const Json& object, std::initializer_list<std::string_view> leading) {
  if (!object.is_object()) return writeJsonSorted(object);
  std::string out = "{";
  Json rest = object;
  bool first = true;
  const auto append = [&](const std::string& name, const Json& value) {
    if (!first) out += ',';
    first = false;
    out += writeJsonSorted(Json(name));
    out += ':';
    out += writeJsonSorted(value);
  };
  for (auto name : leading) {
    const std::string key(name);
    auto found = rest.find(key);
    if (found == rest.end()) continue;
    append(key, *found);
    rest.erase(key);
  }
  for (const auto& [name, value] : rest.items()) append(name, value);
  out += '}';
  return out;
}

}  // namespace zyl::platform
