/*
 * Checks the stored schedule of automatic update checks: its text form, its parser, the decision
 * whether a check is due and the clock reading that decision uses. The text holds four keys with a
 * TAB before each value; encoding has one fixed order, while parsing takes the keys in any order
 * and with several kinds of line end. Braced schedules list checked first, then attempted, then
 * failures, which differs from the order in the text. Most tests walk a table of rows and name the
 * current one with SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "stream-player/update/update_check_schedule.hpp"

namespace zyl::player {
namespace {

const std::string kZero = "attempted\t0\nchecked\t0\nfailures\t0\nschema\t1\n";

TEST(UpdateCheckSchedule, EncodesFourLinesInFixedOrder) {
  EXPECT_EQ(UpdateCheckSchedule{}.encoded(), kZero);
  EXPECT_EQ((UpdateCheckSchedule{250, 700, 1}.encoded()), "attempted\t700\nchecked\t250\nfailures\t1\nschema\t1\n");
  EXPECT_EQ(UpdateCheckSchedule::parse(kZero), UpdateCheckSchedule{});
  // The largest 64-bit value, 2^64 - 1, must survive a round trip. Three is the highest failure
  // count the parser takes, since a row below rejects 4.
  const UpdateCheckSchedule largest{18446744073709551615ull, 18446744073709551615ull, 3};
  EXPECT_EQ(UpdateCheckSchedule::parse(largest.encoded()), largest);
}

TEST(UpdateCheckSchedule, ReadsEveryAcceptedForm) {
  struct Case {
    const char* name;
    std::string text;
    UpdateCheckSchedule expected;
  };
  // Some literals are split because a hex escape takes in as many hex digits as follow: "\x85"
  // directly before "checked" would swallow the c. Before "schema" no split is needed, as s is no
  // hex digit. Leading zeros are fine in the three numbers, although schema must be exactly 1, and
  // checked may be later than attempted.
  const std::vector<Case> cases = {
      {"CR LF line ends", "attempted\t700\r\nchecked\t250\r\nfailures\t1\r\nschema\t1\r\n", {250, 700, 1}},
      {"no last line end", "attempted\t700\nchecked\t250\nfailures\t1\nschema\t1", {250, 700, 1}},
      {"empty lines around", "\n\nschema\t1\n\n\nchecked\t250\nattempted\t700\nfailures\t1\n\n", {250, 700, 1}},
      {"another order", "schema\t1\nfailures\t2\nchecked\t9\nattempted\t10\n", {9, 10, 2}},
      {"CR only", "attempted\t7\rchecked\t5\rfailures\t0\rschema\t1\r", {5, 7, 0}},
      {"vertical tab and form feed", "attempted\t7\vchecked\t5\ffailures\t0\vschema\t1", {5, 7, 0}},
      {"NEXT LINE", "attempted\t7\xC2\x85" "checked\t5\xC2\x85" "failures\t0\xC2\x85schema\t1", {5, 7, 0}},
      {"LINE SEPARATOR", "attempted\t7\xE2\x80\xA8" "checked\t5\xE2\x80\xA8" "failures\t0\xE2\x80\xA8schema\t1", {5, 7, 0}},
      {"PARAGRAPH SEPARATOR", "attempted\t7\xE2\x80\xA9" "checked\t5\nfailures\t0\nschema\t1", {5, 7, 0}},
      {"leading zeros", "attempted\t007\nchecked\t0005\nfailures\t03\nschema\t1\n", {5, 7, 3}},
      {"largest value", "attempted\t1\nchecked\t18446744073709551615\nfailures\t0\nschema\t1\n",
       {18446744073709551615ull, 1, 0}},
      {"failures 0 with attempted 0", kZero, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UpdateCheckSchedule::parse(c.text), c.expected);
  }
}

TEST(UpdateCheckSchedule, RejectsEveryFaultWithTheOneError) {
  const std::string body = "attempted\t700\nchecked\t250\nfailures\t1\n";
  std::string longest = kZero;
  // Pads the 42 bytes of kZero with leading newlines up to the limit of 16,384 bytes. Empty lines
  // are skipped, so the text stays valid and its length alone decides: one more newline makes the
  // first row fail.
  longest.insert(0, UpdateCheckSchedule::kMaximumText - kZero.size(), '\n');
  struct Case {
    const char* name;
    std::string text;
  };
  // Four lines are not enough if one has an unknown key, and a repeated key fails even with the
  // same value. A failure count above 0 needs an attempt time other than 0. The value past 64 bits
  // is one above the largest accepted, so it must be refused and not wrap to 0.
  const std::vector<Case> cases = {
      {"16,385 bytes", "\n" + longest},
      {"empty", ""},
      {"a fifth line", body + "schema\t1\nextra\t1\n"},
      {"a repeated key", body + "schema\t1\nchecked\t250\n"},
      {"a blank before the TAB", "attempted \t700\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"a blank after the TAB", "attempted\t 700\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"a second TAB", "attempted\t700\t\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"a line without TAB", body + "schema1\n"},
      {"schema 2", body + "schema\t2\n"},
      {"schema 01", body + "schema\t01\n"},
      {"no schema", body + "other\t1\n"},
      {"three keys", body},
      {"failures 4", "attempted\t700\nchecked\t250\nfailures\t4\nschema\t1\n"},
      {"failures 1 with attempted 0", "attempted\t0\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"a plus sign", "attempted\t+5\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"a minus sign", "attempted\t-5\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"an empty value", "attempted\t\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"not a digit", "attempted\t7x\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"Arabic-Indic digit", "attempted\t\xD9\xA1\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"past 64 bits", "attempted\t1\nchecked\t18446744073709551616\nfailures\t0\nschema\t1\n"},
      {"key in another case", "Attempted\t700\nchecked\t250\nfailures\t1\nschema\t1\n"},
      {"a lone 0x85 is no separator", "attempted\t7\x85" "checked\t5\nfailures\t0\nschema\t1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      UpdateCheckSchedule::parse(c.text);
      // Reached only when parse returns. An exception of another type passes the catch below and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const platform::DomainFailure& failure) {
      EXPECT_EQ(failure.error().domain, "ZYLUpdateSchedule");
      EXPECT_EQ(failure.error().code, 1);
    }
  }
  // The other side of the length limit: exactly 16,384 bytes are accepted.
  EXPECT_NO_THROW(UpdateCheckSchedule::parse(longest));
}

TEST(UpdateCheckSchedule, DecidesWhenAnAutomaticCheckIsDue) {
  struct Case {
    UpdateCheckSchedule schedule;
    bool automatic;
    bool busy;
    std::uint64_t now;
    bool due;
  };
  // Without failures the wait runs from checked: 1000 + 86,400 seconds makes 87,400 the first due
  // moment. After failures it runs from attempted, with 60 seconds for one, 300 for two and 86,400
  // from three on, so 5000 gives 5060, 5300 and 91,400. A time before the stored one is not due,
  // and an all-zero schedule is due at once. Automatic off or a busy updater overrides all of
  // this.
  const std::vector<Case> cases = {
      {{0, 0, 0}, true, false, 0, true},
      {{0, 0, 0}, true, false, 18446744073709551615ull, true},
      {{1000, 0, 0}, true, false, 87399, false},
      {{1000, 0, 0}, true, false, 87400, true},
      {{1000, 0, 0}, true, false, 999, false},
      {{0, 5000, 1}, true, false, 5059, false},
      {{0, 5000, 1}, true, false, 5060, true},
      {{0, 5000, 2}, true, false, 5299, false},
      {{0, 5000, 2}, true, false, 5300, true},
      {{0, 5000, 3}, true, false, 91399, false},
      {{0, 5000, 3}, true, false, 91400, true},
      {{0, 5000, 7}, true, false, 91400, true},
      {{0, 5000, 1}, true, false, 4999, false},
      {{0, 0, 0}, false, false, 100, false},
      {{0, 5000, 1}, false, false, 100'000, false},
      {{0, 0, 0}, true, true, 100, false},
      {{1000, 5000, 3}, true, true, 1'000'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schedule.encoded() + " now " + std::to_string(c.now));
    EXPECT_EQ(c.schedule.due(c.automatic, c.busy, c.now), c.due);
  }
}

TEST(UpdateCheckSchedule, UnixNowDropsTheFractionAndCountsBefore1970AsZero) {
  using std::chrono::microseconds;
  {
    // The wall time is 1,700,000,000.999999 seconds, so rounding to the nearest second would give
    // a result one too high.
    platform::ScopedTestClock clock(std::chrono::hours(1), platform::WallTime(microseconds(1'700'000'000'999'999)));
    EXPECT_EQ(UpdateCheckSchedule::unixNow(), 1'700'000'000u);
  }
  {
    // This is 5.5 seconds before 1970. Converted straight to an unsigned number it would become a
    // huge time, and schedules would look long overdue.
    platform::ScopedTestClock clock(std::chrono::hours(1), platform::WallTime(microseconds(-5'500'000)));
    EXPECT_EQ(UpdateCheckSchedule::unixNow(), 0u);
  }
}

}  // namespace
}  // namespace zyl::player
