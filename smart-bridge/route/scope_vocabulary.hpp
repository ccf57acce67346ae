#pragma once
// The scopes of an internet session: lists of "audio", "screen" and "input"
// and their mask, where 0x4 ("input") is the one meaningful bit. A Windows
// sign-in session asks for exactly "input" and "screen". Pure functions; any
// thread.
#include <cstdint>

#include "platform/json.hpp"

namespace zyl::internet::pilot {

inline constexpr std::uint16_t kInputScope = 0x4;

// The mask of a scope list: kInputScope when "input" is listed, else 0. Not
// an array, or a mask with no canonical list: internet::Error(false). An
// element that is not a string, a repeated one, or a set other than the
// canonical list's: std::runtime_error("internet_backend").
std::uint16_t scope_mask(const platform::Json& list, bool windows_sign_in);

// The canonical list of a mask: ["audio", "screen"] for 0, ["audio",
// "input", "screen"] for 0x4, ["input", "screen"] for 0x4 with sign-in.
// Any other mask: internet::Error(false).
platform::Json scopes(std::uint16_t mask, bool windows_sign_in);

}  // namespace zyl::internet::pilot
