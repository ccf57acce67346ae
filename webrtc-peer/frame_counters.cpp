#include "webrtc-peer/frame_counters.hpp"

namespace zyl::internet::webrtc {

void FrameCounterTable::update(const std::vector<std::uint32_t>& ssrcs, const FrameCounters& counters) {
  std::lock_guard lock(mutex_);
  for (const auto ssrc : ssrcs) streams_[ssrc] = counters;
}

void FrameCounterTable::forget(const std::vector<std::uint32_t>& ssrcs) {
  std::lock_guard lock(mutex_);
  for (const auto ssrc : ssrcs) streams_.erase(ssrc);
}

std::map<std::uint32_t, FrameCounters> FrameCounterTable::snapshot() const {
  std::lock_guard lock(mutex_);
  return streams_;
}

}  // namespace zyl::internet::webrtc
