#pragma once
// The desktop source a host offers when it asks a player to take a first
// stream: read from the request's five source members, and later compared
// with what the host reports for the running stream. A plain value.
#include <cstdint>
#include <string>

#include "platform/json.hpp"

namespace zyl::core {

struct ZYLLocalStreamSource {
  static constexpr std::int64_t kLargestSide = 16384;

  std::string id;          // always "default"
  std::string generation;  // 32 lower-case hex
  std::string name;        // at most 256 bytes of UTF-8
  std::int64_t width = 0;  // 1 to kLargestSide
  std::int64_t height = 0;

  // Reads "sourceId", "sourceGeneration", "sourceName", "sourceWidth" and
  // "sourceHeight" of a request in that order; the first failing reader's
  // error (ZYLControlError invalidRequest) is reported, and any value outside
  // the rules above is invalidRequest too.
  static ZYLLocalStreamSource read(const platform::Json& request);

  // True when the object's "id", "generation" and "name" are equal strings
  // and its "width" and "height" equal integers; false for anything missing
  // or of another type.
  bool matches(const platform::Json& object) const;

  friend bool operator==(const ZYLLocalStreamSource&, const ZYLLocalStreamSource&) = default;
};

}  // namespace zyl::core
