#pragma once
// Time texts as the backend writes and reads them: ISO-8601 in UTC with a
// microsecond fraction, in whole seconds, or as the local time of a fixed
// offset ("+07:00", whole seconds); the reader takes every form the engine
// may send back (a fraction or none, "Z" or an offset).
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace zyl::test::backend {

enum class TimeForm {
  fraction,  // 2026-01-02T03:04:05.123456Z
  whole,     // 2026-01-02T03:04:05Z
  offset,    // 2026-01-02T10:04:05+07:00
};

std::string write_time(platform::WallTime time, TimeForm form);

// Nothing unless the text is YYYY-MM-DDTHH:MM:SS, an optional "." and
// digits, then "Z" or +HH:MM / -HH:MM, with every field in range.
std::optional<platform::WallTime> read_time(std::string_view text);

}  // namespace zyl::test::backend
