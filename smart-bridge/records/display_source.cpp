#include "smart-bridge/records/display_source.hpp"

#include <algorithm>
#include <string>

#include "smart-bridge/records/validators.hpp"

namespace zyl::source {

using platform::Json;
using internet::pilot::integer;

namespace {

bool plainName(const Json& name) {
  if (!name.is_string()) return false;
  const auto& text = name.get_ref<const std::string&>();
  return !text.empty() && text.size() <= 256 && std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

bool valid(const Json& source) noexcept {
  // Every reader below throws on a refusal; any throw means "not valid".
  try {
    internet::pilot::keys(source, {"id", "generation", "name", "x", "y", "width", "height", "dpi", "rotation"});
    const Json& generation = source.at("generation");
    if (source.at("id") != "default" || !generation.is_string() ||
        !internet::lower_hex(generation.get_ref<const std::string&>(), 32) || !plainName(source.at("name")))
      return false;
    integer(source, "x", -1'048'576, 1'048'576);
    integer(source, "y", -1'048'576, 1'048'576);
    integer(source, "width", 1, 16'384);
    integer(source, "height", 1, 16'384);
    integer(source, "dpi", 48, 768);
    return integer(source, "rotation", 0, 270) % 90 == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace zyl::source
