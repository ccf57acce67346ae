#pragma once
// When the update client next looks for a release by itself: daily while
// checks succeed, sooner after a failure. The value survives restarts as
// the text of "update-check-state.tsv". A plain value; any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/domain_error.hpp"

namespace zyl::player {

struct UpdateCheckSchedule {
  static constexpr std::string_view kErrorDomain = "ZYLUpdateSchedule";
  static constexpr std::size_t kMaximumText = 16'384;
  static constexpr std::uint64_t kDailyInterval = 86'400;

  std::uint64_t checked = 0;    // Unix seconds of the last successful check, 0 = never
  std::uint64_t attempted = 0;  // Unix seconds of the last check started
  std::uint64_t failures = 0;   // checks started since the last success, 0 to 3

  // Four lines "attempted", "checked", "failures", "schema" 1, each key TAB
  // decimal LF.
  std::string encoded() const;
  // The text form read back; line order and leading zeros do not matter.
  // Every rejection throws the same platform::DomainFailure (domain
  // kErrorDomain, code 1).
  static UpdateCheckSchedule parse(std::string_view text);

  // Whether an automatic check should start at `now` (Unix seconds). A
  // clock behind the stored times is never due.
  bool due(bool automatic, bool busy, std::uint64_t now) const;

  // The wall clock in whole Unix seconds; before 1970 counts as 0.
  static std::uint64_t unixNow();

  friend bool operator==(const UpdateCheckSchedule&, const UpdateCheckSchedule&) = default;
};

}  // namespace zyl::player
