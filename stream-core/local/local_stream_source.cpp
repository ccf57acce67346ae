#include "stream-core/local/local_stream_source.hpp"

#include <algorithm>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

namespace wire = ZYLLocalWire;
using platform::Json;

namespace {

constexpr std::size_t kGenerationLength = 32;

bool isLowerHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isSide(std::int64_t value) { return value >= 1 && value <= ZYLLocalStreamSource::kLargestSide; }

}  // namespace

ZYLLocalStreamSource ZYLLocalStreamSource::read(const Json& request) {
  ZYLLocalStreamSource source;
  source.id = wire::text(wire::member(request, "sourceId"), 4096);
  source.generation = wire::text(wire::member(request, "sourceGeneration"), kGenerationLength);
  source.name = wire::text(wire::member(request, "sourceName"), 256);
  source.width = wire::integer(wire::member(request, "sourceWidth"));
  source.height = wire::integer(wire::member(request, "sourceHeight"));
  if (source.generation.size() != kGenerationLength || !isLowerHex(source.generation))
    throw ZYLControlError::invalidRequest();
  if (source.id != "default" || !isSide(source.width) || !isSide(source.height)) throw ZYLControlError::invalidRequest();
  return source;
}

bool ZYLLocalStreamSource::matches(const Json& object) const {
  const auto sameText = [&](const char* name, const std::string& expected) {
    const Json& value = wire::member(object, name);
    return value.is_string() && value.get_ref<const std::string&>() == expected;
  };
  const auto sameInteger = [&](const char* name, std::int64_t expected) {
    const Json& value = wire::member(object, name);
    if (!value.is_number_integer()) return false;
    if (value.is_number_unsigned()) return expected >= 0 && value.get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
    return value.get<std::int64_t>() == expected;
  };
  return sameText("id", id) && sameText("generation", generation) && sameText("name", name) &&
         sameInteger("width", width) && sameInteger("height", height);
}

}  // namespace zyl::core
