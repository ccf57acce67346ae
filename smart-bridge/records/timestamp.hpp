#pragma once
// The backend's time texts. Pure function; any thread.
#include <string_view>

#include "platform/clock.hpp"

namespace zyl::internet {

// "YYYY-MM-DDTHH:MM:SS", an optional "." with at least one digit (cut off),
// then "Z" or "+HH:MM" / "-HH:MM"; 20 to 40 characters in all, year 2020 or
// later. A day past the end of its month counts on into the next month.
// Anything else is internet::Error(false). The result is in microseconds and
// always a whole second.
platform::WallTime timestamp(std::string_view text);

}  // namespace zyl::internet
