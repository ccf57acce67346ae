#include "smart-bridge/records/validators.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet {

using platform::Json;

namespace {

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool nativeCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ':' || c == '.';
}

}  // namespace

std::string bounded(const Json& object, std::string_view key, std::size_t max) {
  const auto& text = object.at(key).get_ref<const std::string&>();
  if (text.empty() || text.size() > max || text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw Error(false);
  return text;
}

bool uuid(std::string_view text) noexcept {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !hexDigit(text[i])) return false;
  }
  return true;
}

bool lower_hex(std::string_view text, std::size_t length) noexcept {
  return text.size() == length && std::all_of(text.begin(), text.end(), hexDigit);
}

namespace pilot {

void keys(const Json& object, std::span<const std::string_view> names, std::optional<std::string_view> optional) {
  if (!object.is_object()) throw Error(false);
  const std::size_t expected = names.size() + (optional && object.contains(*optional) ? 1 : 0);
  if (object.size() != expected) throw Error(false);
  for (const auto name : names)
    if (!object.contains(name)) throw Error(false);
}

std::int32_t integer(const Json& object, std::string_view key, std::int32_t low, std::int32_t high) {
  const Json& value = object.at(key);
  std::int64_t number = 0;
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) throw Error(false);
    number = static_cast<std::int64_t>(raw);
  } else if (value.is_number_integer()) {
    number = value.get<std::int64_t>();
  } else {
    throw Error(false);
  }
  if (number < low || number > high) throw Error(false);
  return static_cast<std::int32_t>(number);
}

bool native_id(std::string_view text) noexcept {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    std::array<char, 36> inner{};
    std::transform(text.begin() + 1, text.end() - 1, inner.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    return uuid(std::string_view(inner.data(), inner.size()));
  }
  return !text.empty() && text.size() <= 128 && std::all_of(text.begin(), text.end(), nativeCharacter);
}

}  // namespace pilot
}  // namespace zyl::internet
