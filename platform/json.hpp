#pragma once
// JSON as the system reads and writes it, over nlohmann::json.
// Reading keeps unsigned, signed, floating-point and boolean values apart
// (4, -4, 4.0 and true stay distinct types) and refuses an object that names
// a member twice. Writing is compact, with members in ascending byte order
// of their names and non-ASCII text written as UTF-8.
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zyl::platform {

using Json = nlohmann::json;

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses exactly one JSON value; surrounding white space is allowed.
// Throws JsonError on bad syntax, invalid UTF-8 or a duplicate member name.
Json parseJson(std::string_view text);

// Compact, members sorted by name at every level. Throws JsonError when a
// string is not valid UTF-8.
std::string writeJsonSorted(const Json& value);

// Compact; the top-level object's `leading` members come first in the given
// order (those present), then every other member sorted. Nested objects are
// sorted. Throws JsonError like writeJsonSorted.
std::string writeJsonWithLeading(const Json& object, std::initializer_list<std::string_view> leading);

}  // namespace zyl::platform
