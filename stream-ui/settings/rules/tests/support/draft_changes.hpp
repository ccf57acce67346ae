#pragma once
// Which fields of the streaming settings draft differ, by their JSON keys
// in field order: what a control wrote, seen from outside.
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"

namespace zyl::ui::test {

inline std::vector<std::string> changedKeys(const ZYLStreamingSettingsDraft& before,
                                            const ZYLStreamingSettingsDraft& after) {
  const auto old = platform::Json::parse(before.encoded());
  const auto now = platform::Json::parse(after.encoded());
  std::vector<std::string> keys;
  for (const auto key : ZYLStreamingSettingsDraft::keys()) {
    const std::string name(key);
    if (old.at(name) != now.at(name)) keys.push_back(name);
  }
  return keys;
}

}  // namespace zyl::ui::test
