#pragma once
// What the two engine IPC records share: optional members written only when
// present, full-range unsigned ids and tokens, and the line form.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-host/profile/strict_json.hpp"

namespace zyl::host::ipc {

// Any JSON integer from 0 to 2^64 − 1.
std::uint64_t unsigned64(const platform::Json& value, std::string_view key);

inline std::optional<std::uint64_t> optionalUnsigned64(const StrictJsonObject& object, std::string_view key) {
  const platform::Json* value = object.member(key);
  if (value == nullptr) return std::nullopt;
  return unsigned64(*value, key);
}

// A member read with its own from_json.
template <typename Value>
std::optional<Value> optionalRecord(const StrictJsonObject& object, std::string_view key) {
  const platform::Json* value = object.member(key);
  if (value == nullptr) return std::nullopt;
  return value->get<Value>();
}

template <typename Value>
void put(platform::Json& json, const char* key, const std::optional<Value>& value) {
  if (value) json[key] = *value;
}

template <typename Record>
std::optional<std::string> encodedLine(const Record& record) {
  try {
    return platform::writeJsonSorted(platform::Json(record)) + "\n";
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
}

template <typename Record>
std::optional<Record> decodeLine(std::string_view line) {
  try {
    return platform::parseJson(line).get<Record>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace zyl::host::ipc
