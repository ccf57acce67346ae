/*
 * Turns stored settings bytes into one JSON object, hands out its members as checked C++ values,
 * and writes such objects back as text. A read goes from parse() through member(), which rejects
 * missing and null members, to a type check that ends in mismatch(). The errors raised here carry
 * the member's path, or an empty one when the input as a whole is at fault.
 */
#include "stream-ui/presentation/stored_object.hpp"

namespace zyl::ui {
namespace {

using Kind = ZYLDecodingError::Kind;

// Numbers are quoted, as in "expected a whole number, found 60.5", while other values show only
// their type name, such as "string". It never returns, so wholeNumber() can end in a call to it.
[[noreturn]] void mismatch(std::string_view key, const char* expected, const platform::Json& found) {
  throw ZYLDecodingError(Kind::typeMismatch, ZYLStoredObject::path(key),
                         std::string("expected ") + expected + ", found " +
                             (found.is_number() ? found.dump() : std::string(found.type_name())));
}

}  // namespace

ZYLStoredObject ZYLStoredObject::parse(std::string_view bytes) {
  platform::Json value;
  try {
    value = platform::parseJson(bytes);
  } catch (const platform::JsonError& error) {
    throw ZYLDecodingError(Kind::dataCorrupted, {}, std::string("The given data was not valid JSON: ") + error.what());
  }
  if (!value.is_object()) {
    throw ZYLDecodingError(Kind::typeMismatch, {}, std::string("expected an object, found ") + value.type_name());
  }
  return ZYLStoredObject(std::move(value));
}

const platform::Json& ZYLStoredObject::member(std::string_view key) const {
  const auto found = object_.find(key);
  if (found == object_.end()) {
    throw ZYLDecodingError(Kind::keyNotFound, path(key), "No value associated with key \"" + std::string(key) + "\"");
  }
  if (found->is_null()) throw ZYLDecodingError(Kind::valueNotFound, path(key), "expected a value, found null");
  return *found;
}

std::int64_t ZYLStoredObject::wholeNumber(std::string_view key) const {
  const auto& value = member(key);
  // Tested first because is_number_integer() is also true for unsigned numbers.
  // 9223372036854775808 is one above INT64_MAX, so it falls through to mismatch() instead of
  // wrapping to a negative number.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(unsignedValue);
  } else if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  } else if (value.is_number_float()) {
    if (const auto whole = exactWholeNumber(value.get<double>())) return *whole;
  }
  mismatch(key, "a whole number", value);
}

double ZYLStoredObject::decimal(std::string_view key) const {
  const auto& value = member(key);
  if (!value.is_number()) mismatch(key, "a number", value);
  return value.get<double>();
}

bool ZYLStoredObject::boolean(std::string_view key) const {
  const auto& value = member(key);
  if (!value.is_boolean()) mismatch(key, "a Boolean", value);
  return value.get<bool>();
}

std::string encodeInOrder(std::initializer_list<std::pair<std::string_view, platform::Json>> members) {
  std::string text = "{";
  for (const auto& [key, value] : members) {
    // A lone opening brace has length 1, so the first member gets no comma.
    if (text.size() > 1) text += ',';
    text += platform::Json(key).dump();
    text += ':';
    // With strict, invalid UTF-8 in a string throws instead of being replaced or dropped.
    text += value.dump(-1, ' ', false, platform::Json::error_handler_t::strict);
  }
  return text + "}";
}

}  // namespace zyl::ui
