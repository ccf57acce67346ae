#include "stream-core/discovery/reply_budget.hpp"

#include <unordered_map>

namespace zyl::core {

bool ZYLReplyBudget::take(std::uint32_t source) {
  const auto now = platform::monotonicNow();
  if (!current(overall_, now)) overall_ = {now, 0};
  if (overall_.replies >= limits_.overall) return false;
  auto found = bySource_.find(source);
  if (found == bySource_.end()) {
    if (bySource_.size() >= limits_.sources) std::erase_if(bySource_, [&](const auto& entry) { return !current(entry.second, now); });
    if (bySource_.size() >= limits_.sources) return false;
    found = bySource_.emplace(source, Count{now, 0}).first;
  } else if (!current(found->second, now)) {
    found->second = {now, 0};
  }
  if (found->second.replies >= limits_.perSource) return false;
  ++found->second.replies;
  ++overall_.replies;
  return true;
}

}  // namespace zyl::core
