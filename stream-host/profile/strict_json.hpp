#pragma once
// Reads the members of one JSON object as exactly the types a record
// declares: integers must be JSON integers within the field's range,
// Booleans JSON Booleans, texts JSON strings. A required member that is
// absent or null, or any member of the wrong type, throws
// platform::JsonError naming the member; an optional member that is absent
// or null reads as nothing. Members the record does not name are ignored.
// Holds a reference to the object: use it while the object lives.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::host {

class StrictJsonObject {
 public:
  // Throws platform::JsonError unless `object` is a JSON object.
  explicit StrictJsonObject(const platform::Json& object);

  // The member, or nothing when it is absent or null.
  const platform::Json* member(std::string_view key) const;
  // The member; throws when it is absent or null.
  const platform::Json& required(std::string_view key) const;

  std::int64_t integer(std::string_view key, std::int64_t minimum = std::numeric_limits<std::int64_t>::min(),
                       std::int64_t maximum = std::numeric_limits<std::int64_t>::max()) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key,
                                              std::int64_t minimum = std::numeric_limits<std::int64_t>::min(),
                                              std::int64_t maximum = std::numeric_limits<std::int64_t>::max()) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optionalBoolean(std::string_view key) const;
  // Any JSON number.
  double number(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;
  std::string string(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;

  [[noreturn]] static void fail(std::string_view key, std::string_view problem);

 private:
  const platform::Json& object_;
};

// The value as an integer of [minimum, maximum]; throws naming `key` when it
// is not a JSON integer or lies outside.
std::int64_t strictInteger(const platform::Json& value, std::string_view key, std::int64_t minimum, std::int64_t maximum);

}  // namespace zyl::host
