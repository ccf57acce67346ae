#pragma once
// The display source a stream intent names. Pure function; any thread.
#include "platform/json.hpp"

namespace zyl::source {

// True for an object of exactly "id" ("default"), "generation" (32 lower-case
// hex), "name" (1..256 bytes, none below 0x20, no 0x7F), "x" and "y"
// (-1,048,576..1,048,576), "width" and "height" (1..16,384), "dpi" (48..768)
// and "rotation" (0, 90, 180 or 270), the numbers JSON integers. Never throws.
bool valid(const platform::Json& source) noexcept;

}  // namespace zyl::source
