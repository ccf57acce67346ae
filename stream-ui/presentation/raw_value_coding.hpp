#pragma once
// The JSON form of a stored enumeration: the single JSON value holding its
// raw value (a string for text raw values, an integer for numeric ones).
// Enumerations opt in with `static constexpr bool kCoded = true`.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/json.hpp"
#include "stream-ui/presentation/decoding_error.hpp"
#include "stream-ui/presentation/raw_value_enumeration.hpp"

namespace zyl::ui {

template <typename T>
concept ZYLCodedEnumeration = ZYLRawValueEnumerationType<T> && requires { requires T::kCoded; };

// The double as an int64_t when it has no fraction and fits (-2^63 does,
// 2^63 does not); nothing for NaN, infinities and anything else.
std::optional<std::int64_t> exactWholeNumber(double value);

template <ZYLCodedEnumeration T>
platform::Json encodeRawValue(T value) {
  return platform::Json(value.rawValue());
}

// null is valueNotFound, another JSON type typeMismatch (for a numeric raw
// value every number with a fraction, 90.5 as much as "90"; 90.0 reads as
// 90), a value that is no case's raw value dataCorrupted.
template <ZYLCodedEnumeration T>
T decodeRawValue(const platform::Json& json, const ZYLCodingPath& codingPath = {}) {
  using Raw = typename T::RawValue;
  constexpr bool textual = !std::is_integral_v<Raw>;
  if (json.is_null()) {
    throw ZYLDecodingError(ZYLDecodingError::Kind::valueNotFound, codingPath,
                           textual ? "expected a text value, found null" : "expected an integer value, found null");
  }
  if constexpr (textual) {
    if (!json.is_string()) {
      throw ZYLDecodingError(ZYLDecodingError::Kind::typeMismatch, codingPath,
                             std::string("expected a text value, found ") + json.type_name());
    }
    const auto& raw = json.get_ref<const std::string&>();
    if (const auto value = T::fromRaw(raw)) return *value;
    throw ZYLDecodingError(ZYLDecodingError::Kind::dataCorrupted, codingPath,
                           "not one of the accepted values: " + platform::Json(raw).dump());
  } else {
    if (json.is_number_float()) {
      if (const auto whole = exactWholeNumber(json.get<double>())) {
        if (*whole >= std::numeric_limits<Raw>::min() && *whole <= std::numeric_limits<Raw>::max()) {
          if (const auto value = T::fromRaw(static_cast<Raw>(*whole))) return *value;
        }
        throw ZYLDecodingError(ZYLDecodingError::Kind::dataCorrupted, codingPath,
                               "not one of the accepted values: " + json.dump());
      }
    }
    if (!json.is_number_integer()) {
      throw ZYLDecodingError(ZYLDecodingError::Kind::typeMismatch, codingPath,
                             std::string("expected an integer value, found ") +
                                 (json.is_number_float() ? "a fractional number" : json.type_name()));
    }
    const bool fits = json.is_number_unsigned()
                          ? json.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Raw>::max())
                          : json.get<std::int64_t>() >= std::numeric_limits<Raw>::min() &&
                                json.get<std::int64_t>() <= std::numeric_limits<Raw>::max();
    if (fits) {
      if (const auto value = T::fromRaw(static_cast<Raw>(json.get<std::int64_t>()))) return *value;
    }
    throw ZYLDecodingError(ZYLDecodingError::Kind::dataCorrupted, codingPath,
                           "not one of the accepted values: " + json.dump());
  }
}

}  // namespace zyl::ui
