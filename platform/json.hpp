#pragma once
// JSON as the system reads and writes it, over nlohmann::json.
// Reading keeps unsigned, signed, floating-point and boolean values apart
// (4, -4, 4.0 and true stay distinct types), refuses an object that names
// a member twice and refuses nesting deeper than kMaximumJsonDepth, so no
// document a peer sends can make a later recursive copy, comparison or
// write run out of stack. Writing is compact, with members in ascending byte order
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

// Well-formed JSON nested deeper than the reader takes. Readers that refuse
// a document they do not expect with an error of their own refuse this one
// the same way.
class JsonTooDeep : public JsonError {
 public:
  using JsonError::JsonError;
};

// Objects and arrays inside one another. No document of the system comes
// near it; a few thousand levels already exhaust a thread's stack in the
// recursive walks of the JSON library.
inline constexpr int kMaximumJsonDepth = 64;

// Parses exactly one JSON value; surrounding white space is allowed.
// Throws JsonError on bad syntax, invalid UTF-8 or a duplicate member name,
// JsonTooDeep when objects and arrays nest deeper than kMaximumJsonDepth.
Json parseJson(std::string_view text);

// Compact, members sorted by name at every level. Throws JsonError when a
// string is not valid UTF-8.
std::string writeJsonSorted(const Json& value);

// Compact; the top-level object's `leading` members come first in the given
// order (those present), then every other member sorted. Nested objects are
// sorted. Throws JsonError like writeJsonSorted.
std::string writeJsonWithLeading(const Json& object, std::initializer_list<std::string_view> leading);

}  // namespace zyl::platform
