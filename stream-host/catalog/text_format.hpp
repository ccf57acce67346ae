#pragma once
// printf-style formatting of catalog texts with typed arguments, so a
// missing or mistyped argument is never undefined behaviour.
//
// Conversions (see text_rules.hpp): "%@" text, "%d"/"%i" integer, "%u"
// unsigned, "%f" fixed decimals (6 unless a precision is given), "%%". Flags
// '-' (left align), '+' and ' ' (sign of non-negative numbers), '0' (zero
// padding of numbers); the width counts code points. Numbers carry no
// grouping; the decimal mark is the locale's. Each conversion takes the next
// argument: a missing one prints nothing, one of another type is converted
// (text to a number by its leading digits, else 0; a real to an integer
// toward zero; a number to text by its digits). Anything after a '%' that is
// no conversion is copied as it stands.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace zyl::host {

using FormatArgument = std::variant<std::string, std::int64_t, double>;

enum class NumberLocale : std::uint8_t {
  plain,       // "." as decimal mark
  indonesian,  // id_ID: ","
  english,     // en_US: "."
};

std::string formatText(std::string_view format, std::span<const FormatArgument> arguments, NumberLocale locale);

// Without a locale: the formats that read the same in every language.
inline std::string formatPlain(std::string_view format, std::span<const FormatArgument> arguments) {
  return formatText(format, arguments, NumberLocale::plain);
}
inline std::string formatPlain(std::string_view format, std::initializer_list<FormatArgument> arguments) {
  return formatText(format, {arguments.begin(), arguments.size()}, NumberLocale::plain);
}

}  // namespace zyl::host
