#include "stream-host/profile/strict_json.hpp"

namespace zyl::host {

StrictJsonObject::StrictJsonObject(const platform::Json& object) : object_(object) {
  if (!object.is_object()) throw platform::JsonError("expected a JSON object");
}

void StrictJsonObject::fail(std::string_view key, std::string_view problem) {
  throw platform::JsonError("\"" + std::string(key) + "\": " + std::string(problem));
}

const platform::Json* StrictJsonObject::member(std::string_view key) const {
  const auto found = object_.find(key);
  if (found == object_.end() || found->is_null()) return nullptr;
  return &*found;
}

const platform::Json& StrictJsonObject::required(std::string_view key) const {
  const platform::Json* value = member(key);
  if (value == nullptr) fail(key, "missing");
  return *value;
}

std::int64_t strictInteger(const platform::Json& value, std::string_view key, std::int64_t minimum, std::int64_t maximum) {
  if (!value.is_number_integer()) StrictJsonObject::fail(key, "not an integer");
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(maximum)) StrictJsonObject::fail(key, "out of range");
    const auto signedValue = static_cast<std::int64_t>(raw);
    if (signedValue < minimum) StrictJsonObject::fail(key, "out of range");
    return signedValue;
  }
  const auto raw = value.get<std::int64_t>();
  if (raw < minimum || raw > maximum) StrictJsonObject::fail(key, "out of range");
  return raw;
}

std::int64_t StrictJsonObject::integer(std::string_view key, std::int64_t minimum, std::int64_t maximum) const {
  return strictInteger(required(key), key, minimum, maximum);
}

std::optional<std::int64_t> StrictJsonObject::optionalInteger(std::string_view key, std::int64_t minimum,
                                                              std::int64_t maximum) const {
  const platform::Json* value = member(key);
  if (value == nullptr) return std::nullopt;
  return strictInteger(*value, key, minimum, maximum);
}

namespace {

bool strictBoolean(const platform::Json& value, std::string_view key) {
  if (!value.is_boolean()) StrictJsonObject::fail(key, "not a Boolean");
  return value.get<bool>();
}

double strictNumber(const platform::Json& value, std::string_view key) {
  if (!value.is_number()) StrictJsonObject::fail(key, "not a number");
  return value.get<double>();
}

std::string strictString(const platform::Json& value, std::string_view key) {
  if (!value.is_string()) StrictJsonObject::fail(key, "not a string");
  return value.get<std::string>();
}

}  // namespace

bool StrictJsonObject::boolean(std::string_view key) const { return strictBoolean(required(key), key); }

std::optional<bool> StrictJsonObject::optionalBoolean(std::string_view key) const {
  const platform::Json* value = member(key);
  if (value == nullptr) return std::nullopt;
  return strictBoolean(*value, key);
}

double StrictJsonObject::number(std::string_view key) const { return strictNumber(required(key), key); }

std::optional<double> StrictJsonObject::optionalNumber(std::string_view key) const {
  const platform::Json* value = member(key);
  if (value == nullptr) return std::nullopt;
  return strictNumber(*value, key);
}

std::string StrictJsonObject::string(std::string_view key) const { return strictString(required(key), key); }

std::optional<std::string> StrictJsonObject::optionalString(std::string_view key) const {
  const platform::Json* value = member(key);
  if (value == nullptr) return std::nullopt;
  return strictString(*value, key);
}

}  // namespace zyl::host
