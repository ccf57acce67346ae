/*
 * Converts between wall-clock times and ISO text. Writing floors the time to whole seconds, has
 * one helper print date and clock from UTC fields, then adds a fraction, a Z or a zone. Reading
 * goes by fixed positions: length first, then separators and ranges, then the optional fraction
 * and the zone, which is subtracted to return to UTC. Nothing is kept between calls, and malformed
 * text gives an empty optional.
 */
#include "tests/support/backend/backend_time.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zyl::test::backend {

namespace {

using namespace std::chrono_literals;

// The offset the offset form writes: seven hours east, as a host in
// Jakarta would give its clock.
constexpr std::chrono::minutes kOffset = 7h;

std::string calendar(std::chrono::sys_seconds seconds) {
  const std::time_t whole = seconds.time_since_epoch().count();
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// Digits at text[at, at + count) as a number, or -1.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string write_time(platform::WallTime time, TimeForm form) {
  // The floor rounds towards the past, so the remainder below is never negative: a quarter second
  // before 1970 gives second -1 and ".750000".
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  switch (form) {
    case TimeForm::fraction: {
      char fraction[16];
      std::snprintf(fraction, sizeof fraction, ".%06lld",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(time - seconds).count()));
      return calendar(seconds) + fraction + "Z";
    }
    case TimeForm::whole:
      return calendar(seconds) + "Z";
    case TimeForm::offset: {
      char zone[8];
      std::snprintf(zone, sizeof zone, "+%02d:%02d", static_cast<int>(kOffset.count() / 60),
                    static_cast<int>(kOffset.count() % 60));
      // The clock is shifted before printing so that it agrees with the zone: 20:00:00 UTC comes
      // out as 03:00:00+07:00 on the next day.
      return calendar(seconds + kOffset) + zone;
    }
  }
  return {};
}

std::optional<platform::WallTime> read_time(std::string_view text) {
  // The lower bound keeps the fixed indexes up to text[19] inside the text; 20 characters is the
  // shortest form, with a bare Z.
  if (text.size() < 20 || text.size() > 40) return std::nullopt;
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
  // A field with a non-digit arrives here as -1 and fails its lower bound.
  if (year < 2020 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  std::size_t at = 19;
  if (text[at] == '.') {
    // The fraction needs at least one digit but adds nothing to the result: 05.9 reads as second
    // 5.
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return std::nullopt;
  }
  std::chrono::minutes zone{0};
  const std::string_view rest = text.substr(at);
  if (rest != "Z") {
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') return std::nullopt;
    const int hours = digits(rest, 1, 2), minutes = digits(rest, 4, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
    zone = std::chrono::hours(hours) + std::chrono::minutes(minutes);
    if (rest[0] == '-') zone = -zone;
  }
  // A day past its month's end counts on into the next, as the engine reads it.
  const auto date = std::chrono::sys_days(std::chrono::year(year) / month / 1) + std::chrono::days(day - 1);
  const auto local = date + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
  // 10:00+07:00 less seven hours is 03:00 UTC; a western zone is negative, so subtracting it moves
  // the time forward.
  return std::chrono::time_point_cast<std::chrono::microseconds>(local - zone);
}

}  // namespace zyl::test::backend
