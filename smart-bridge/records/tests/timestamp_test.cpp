#include "smart-bridge/records/timestamp.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "outcome.hpp"

namespace zyl::internet {
namespace {

using namespace std::chrono;
using test::outcome;

platform::WallTime utc(year_month_day date, hours h, minutes m, seconds s) {
  return platform::WallTime(sys_days(date) + h + m + s);
}

TEST(Timestamp, AcceptedTexts) {
  struct Case {
    const char* text;
    platform::WallTime expected;
  };
  const Case cases[] = {
      {"2026-01-02T03:04:05Z", utc(2026y / 1 / 2, 3h, 4min, 5s)},
      {"2026-01-02T03:04:05.123456Z", utc(2026y / 1 / 2, 3h, 4min, 5s)},  // fraction cut off
      {"2026-01-02T03:04:05.9Z", utc(2026y / 1 / 2, 3h, 4min, 5s)},
      {"2026-01-02T03:04:05+07:00", utc(2026y / 1 / 1, 20h, 4min, 5s)},
      {"2026-01-02T03:04:05-01:30", utc(2026y / 1 / 2, 4h, 34min, 5s)},
      {"2026-01-02T03:04:05.5+23:59", utc(2026y / 1 / 1, 3h, 5min, 5s)},
      {"2026-02-30T00:00:00Z", utc(2026y / 3 / 2, 0h, 0min, 0s)},  // a day past month end rolls on
      {"2024-02-29T23:59:59Z", utc(2024y / 2 / 29, 23h, 59min, 59s)},
      {"2020-01-01T00:00:00Z", utc(2020y / 1 / 1, 0h, 0min, 0s)},
      {"2026-12-31T23:59:59.1234567890123456789Z", utc(2026y / 12 / 31, 23h, 59min, 59s)},  // 40 characters
  };
  for (const auto& c : cases) {
    platform::WallTime parsed{};
    EXPECT_EQ(outcome([&] { parsed = timestamp(c.text); }), "ok") << c.text;
    EXPECT_EQ(parsed, c.expected) << c.text;
  }
}

TEST(Timestamp, RefusedTexts) {
  const std::string refused[] = {
      "2026-01-02T03:04:05",                        // no zone
      "2026-01-02T03:04:05.Z",                      // "." without a digit
      "2019-12-31T23:59:59Z",                       // before 2020
      "2026-01-02T03:04:05+7:00",                   // short offset
      "2026-01-02T03:04:05z",                       // lower-case zone
      "2026-01-02T03:04:05Z ",                      // trailing byte
      "2026-01-02T03:04:05ZZ",
      "2026-01-02T03:04:05+07:00Z",
      "2026-01-02T03:04:05+24:00",
      "2026-01-02T03:04:05+07:60",
      "2026-01-02T03:04:05+0700",
      "2026-13-02T03:04:05Z",
      "2026-00-02T03:04:05Z",
      "2026-01-00T03:04:05Z",
      "2026-01-32T03:04:05Z",
      "2026-01-02T24:04:05Z",
      "2026-01-02T03:60:05Z",
      "2026-01-02T03:04:60Z",                       // no leap seconds
      "2026-01-02 03:04:05Z",
      "2026/01/02T03:04:05Z",
      "2026-1-02T03:04:05Z",
      "+026-01-02T03:04:05Z",
      "2026-01-02T03:04:05.12345678901234567890Z",  // 41 characters
      "",
  };
  for (const auto& text : refused) EXPECT_EQ(outcome([&] { timestamp(text); }), "plain") << text;
}

}  // namespace
}  // namespace zyl::internet
