/*
 * Grants or refuses one reply at a time against counters that restart together when a window has
 * run out; a refused reply is not counted.
 */
#include "stream-core/discovery/reply_budget.hpp"

namespace zyl::core {

bool ZYLReplyBudget::take(std::uint32_t source) {
  const auto now = platform::monotonicNow();
  if (!windowStart_ || now - *windowStart_ >= limits_.window) {
    windowStart_ = now;
    replies_ = 0;
    extras_ = 0;
    byNeighbourhood_.clear();
  }
  if (replies_ >= limits_.overall) return false;
  const auto neighbourhood = neighbourhoodOf(in_addr{source});
  const auto found = byNeighbourhood_.find(neighbourhood);
  const std::size_t had = found == byNeighbourhood_.end() ? 0 : found->second;
  if (had >= limits_.perNeighbourhood) return false;
  // With kResponder, a neighbourhood's first reply in a window is no extra; its second to eighth
  // draw on the 16 extras shared by all.
  const bool extra = had >= limits_.first;
  if (extra && extras_ >= limits_.extras) return false;
  ++byNeighbourhood_[neighbourhood];
  ++replies_;
  if (extra) ++extras_;
  return true;
}

}  // namespace zyl::core
