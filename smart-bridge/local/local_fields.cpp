#include "smart-bridge/local/local_fields.hpp"

#include <algorithm>
#include <array>

#include "smart-bridge/local/desktop_error.hpp"

namespace zyl::local {

using platform::Json;

namespace {

struct InputMember {
  const char* name;
  std::uint8_t bit;
};
constexpr std::array<InputMember, 4> kInputMembers{
    {{"mouse", kMouse}, {"keyboard", kKeyboard}, {"gamepad", kGamepad}, {"touchScreen", kTouchScreen}}};

[[noreturn]] void fail(const char* code) { throw desktop::Error(code); }

}  // namespace

std::string text(const Json& object, std::string_view key, std::size_t maximum, bool empty) {
  if (!object.is_object()) fail("invalid_request");
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) fail("invalid_request");
  const auto& value = found->get_ref<const std::string&>();
  const bool control = std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (value.size() > maximum || (value.empty() && !empty) || control) fail("invalid_request");
  return value;
}

bool is_hex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void fields(const Json& object, std::initializer_list<std::string_view> keys) {
  if (!object.is_object() || object.size() != keys.size()) fail("invalid_request");
  for (const auto key : keys)
    if (!object.contains(key)) fail("invalid_request");
}

std::uint8_t input_value(const Json& value) {
  if (!value.is_object() || value.size() != kInputMembers.size()) fail("invalid_input_devices");
  std::uint8_t mask = 0;
  for (const auto& member : kInputMembers) {
    const auto found = value.find(member.name);
    if (found == value.end() || !found->is_boolean()) fail("invalid_input_devices");
    if (found->get<bool>()) mask |= member.bit;
  }
  return mask;
}

Json input_flags(std::uint32_t mask) {
  if (mask > 15) fail("invalid_input_devices");
  Json flags = Json::object();
  for (const auto& member : kInputMembers) flags[member.name] = (mask & member.bit) != 0;
  return flags;
}

std::uint8_t input_mask(const Json& value) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 15) return value.get<std::uint8_t>();
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
      value.get<std::int64_t>() <= 15)
    return value.get<std::uint8_t>();
  fail("invalid_input_devices");
}

InputSelection select_inputs(std::uint8_t requested, std::optional<std::uint8_t> available,
                             std::optional<std::uint8_t> permission) {
  constexpr std::uint8_t kGrantable = kMouse | kKeyboard | kGamepad;
  InputSelection selection;
  selection.allowed = static_cast<std::uint8_t>(available.value_or(0) & kGrantable & permission.value_or(kGrantable));
  selection.selected = static_cast<std::uint8_t>(requested & selection.allowed);
  selection.review = (requested & ~selection.allowed) != 0;
  return selection;
}

Json input_selection(const Json& object) {
  fields(object, {"requested", "available", "permission"});
  const auto optionalMask = [&object](const char* key) -> std::optional<std::uint8_t> {
    const Json& value = object[key];
    if (value.is_null()) return std::nullopt;
    return input_mask(value);
  };
  const std::uint8_t requested = input_mask(object["requested"]);
  const InputSelection selection = select_inputs(requested, optionalMask("available"), optionalMask("permission"));
  return Json{{"allowed", selection.allowed}, {"selected", selection.selected}, {"review", selection.review}};
}

}  // namespace zyl::local
