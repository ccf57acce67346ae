#pragma once
// The member readers of local access documents and the input device masks
// they carry. Pure functions; any thread. Failures are zyl::desktop::Error
// with one code word.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::local {

// Envelopes carry this product.
inline constexpr const char* kLocalAccessProduct = "ZYLStreamLocalAccess";

// Bits of an input device mask.
enum InputDevice : std::uint8_t { kMouse = 1, kKeyboard = 2, kGamepad = 4, kTouchScreen = 8 };

// A text field: a string of at most `maximum` bytes, non-empty unless
// `empty`, without a byte below 0x20 or 0x7F (UTF-8 text passes unchanged);
// "invalid_request" otherwise, a missing member included.
std::string text(const platform::Json& object, std::string_view key, std::size_t maximum, bool empty = false);
// A text field of exactly `length` characters from "0123456789abcdef".
bool is_hex(std::string_view text, std::size_t length);
// "invalid_request" unless `object` is an object of exactly these keys.
void fields(const platform::Json& object, std::initializer_list<std::string_view> keys);

// The mask of an input device object: exactly "mouse", "keyboard",
// "gamepad" and "touchScreen", each a boolean; "invalid_input_devices"
// otherwise (null included).
std::uint8_t input_value(const platform::Json& value);
// The input device object of a mask; "invalid_input_devices" above 15.
platform::Json input_flags(std::uint32_t mask);
// A mask written as an integer 0..15; "invalid_input_devices" otherwise.
std::uint8_t input_mask(const platform::Json& value);

struct InputSelection {
  std::uint8_t allowed = 0;
  std::uint8_t selected = 0;
  bool review = false;
};

// allowed = available (absent: none) & mouse, keyboard, gamepad & permission
// (absent: all): the touch screen is never granted without review. selected
// = requested & allowed; review when anything requested is not allowed.
InputSelection select_inputs(std::uint8_t requested, std::optional<std::uint8_t> available,
                             std::optional<std::uint8_t> permission);
// select_inputs over {"requested", "available", "permission"} (exactly these
// keys, else "invalid_request"; the last two null when absent), answered as
// {"allowed", "selected", "review"}.
platform::Json input_selection(const platform::Json& object);

}  // namespace zyl::local
