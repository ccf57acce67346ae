#include "smart-bridge/records/timestamp.hpp"

#include <chrono>
#include <optional>

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet {

namespace {

using namespace std::chrono;

// Exactly `count` decimal digits at `at`, or nothing.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A field of the calendar part, within [low, high].
int field(std::string_view text, std::size_t at, std::size_t count, int low, int high) {
  const auto value = digits(text, at, count);
  if (!value || *value < low || *value > high) throw Error(false);
  return *value;
}

void separator(std::string_view text, std::size_t at, char expected) {
  if (text[at] != expected) throw Error(false);
}

}  // namespace

platform::WallTime timestamp(std::string_view text) {
  if (text.size() < 20 || text.size() > 40) throw Error(false);

  const int year = field(text, 0, 4, 2020, 9999);
  separator(text, 4, '-');
  const int month = field(text, 5, 2, 1, 12);
  separator(text, 7, '-');
  const int day = field(text, 8, 2, 1, 31);
  separator(text, 10, 'T');
  const int hour = field(text, 11, 2, 0, 23);
  separator(text, 13, ':');
  const int minute = field(text, 14, 2, 0, 59);
  separator(text, 16, ':');
  const int second = field(text, 17, 2, 0, 59);

  std::size_t at = 19;
  if (text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) throw Error(false);
  }

  minutes offset{0};
  const std::string_view zone = text.substr(at);
  if (zone != "Z") {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') throw Error(false);
    const minutes span = hours(field(zone, 1, 2, 0, 23)) + minutes(field(zone, 4, 2, 0, 59));
    offset = zone[0] == '+' ? span : -span;
  }

  // Counted from the first of the month, so the 30th of February is 2 March.
  const sys_days first = year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(1));
  const sys_seconds utc = first + days(day - 1) + hours(hour) + minutes(minute) + seconds(second) - offset;
  return platform::WallTime(utc);
}

}  // namespace zyl::internet
