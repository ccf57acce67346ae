/*
 * Reads one member at a time: member() finds it, the typed readers test its type before
 * converting, and refuse() throws with the key in the message. The short integer() passes the full
 * 64-bit range to the ranged one.
 */
#include "stream-player/records/strict_members.hpp"

#include <limits>

namespace zyl::player::strict {

using platform::Json;
using platform::JsonError;

namespace {
[[noreturn]] void refuse(std::string_view key, std::string_view why) {
  throw JsonError("member \"" + std::string(key) + "\" " + std::string(why));
}
}  // namespace

// The reference points into `object` and must not outlive it.
const Json& member(const Json& object, std::string_view key) {
  if (!object.is_object()) throw JsonError("not an object");
  const auto found = object.find(key);
  if (found == object.end()) refuse(key, "is missing");
  return *found;
}

std::string text(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_string()) refuse(key, "is not a string");
  return value.get<std::string>();
}

bool boolean(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) refuse(key, "is not a boolean");
  return value.get<bool>();
}

std::int64_t integer(const Json& object, std::string_view key) {
  return integer(object, key, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::int64_t integer(const Json& object, std::string_view key, std::int64_t low, std::int64_t high) {
  const Json& value = member(object, key);
  // Taken apart from signed numbers because 9223372036854775808 would turn negative if read as
  // int64; here it is compared unsigned and refused.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // A negative `high` is tested first: cast to unsigned, -1 would become the largest value and
    // admit every number.
    if (high < 0 || number > static_cast<std::uint64_t>(high)) refuse(key, "is out of range");
    const auto signedNumber = static_cast<std::int64_t>(number);
    if (signedNumber < low) refuse(key, "is out of range");
    return signedNumber;
  }
  if (!value.is_number_integer()) refuse(key, "is not an integer");
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) refuse(key, "is out of range");
  return number;
}

}  // namespace zyl::player::strict
