#include "stream-player/update/update_check_schedule.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "stream-player/update/decimal.hpp"

namespace zyl::player {
namespace {

[[noreturn]] void reject() {
  throw platform::DomainFailure({std::string(UpdateCheckSchedule::kErrorDomain), 1, "The update schedule is not valid."});
}

// Length of the line separator at the start of `rest`, 0 when none: LF, CR,
// VT, FF, NEXT LINE, LINE SEPARATOR, PARAGRAPH SEPARATOR. (CR LF is two
// separators around an empty line, which is dropped.)
std::size_t separatorAt(std::string_view rest) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  if (byte(0) == 0x0A || byte(0) == 0x0D || byte(0) == 0x0B || byte(0) == 0x0C) return 1;
  if (rest.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0x85) return 2;
  if (rest.size() >= 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) return 3;
  return 0;
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = separatorAt(text.substr(at));
    if (length == 0) {
      ++at;
      continue;
    }
    if (at > start) lines.push_back(text.substr(start, at - start));
    at += length;
    start = at;
  }
  if (text.size() > start) lines.push_back(text.substr(start));
  return lines;
}

std::uint64_t number(const std::map<std::string_view, std::string_view>& fields, std::string_view key) {
  const auto found = fields.find(key);
  if (found == fields.end()) reject();
  const auto value = decimalValue(found->second);
  if (!value) reject();
  return *value;
}

}  // namespace

std::string UpdateCheckSchedule::encoded() const {
  return "attempted\t" + std::to_string(attempted) + "\nchecked\t" + std::to_string(checked) + "\nfailures\t" +
         std::to_string(failures) + "\nschema\t1\n";
}

UpdateCheckSchedule UpdateCheckSchedule::parse(std::string_view text) {
  if (text.size() > kMaximumText) reject();
  std::map<std::string_view, std::string_view> fields;
  for (const std::string_view line : nonEmptyLines(text)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) reject();
    if (!fields.emplace(line.substr(0, tab), line.substr(tab + 1)).second) reject();
  }
  const auto schema = fields.find("schema");
  if (fields.size() != 4 || schema == fields.end() || schema->second != "1") reject();
  UpdateCheckSchedule schedule;
  schedule.checked = number(fields, "checked");
  schedule.attempted = number(fields, "attempted");
  schedule.failures = number(fields, "failures");
  if (schedule.failures > 3 || (schedule.failures > 0 && schedule.attempted == 0)) reject();
  return schedule;
}

bool UpdateCheckSchedule::due(bool automatic, bool busy, std::uint64_t now) const {
  if (!automatic || busy) return false;
  if (failures == 0) return checked == 0 || (now >= checked && now - checked >= kDailyInterval);
  if (now < attempted) return false;
  const std::uint64_t retry = failures == 1 ? 60 : failures == 2 ? 300 : kDailyInterval;
  return now - attempted >= retry;
}

std::uint64_t UpdateCheckSchedule::unixNow() {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(platform::wallNow()).time_since_epoch().count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace zyl::player
