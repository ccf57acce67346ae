#pragma once
// The frame counters the stack keeps for each video send stream but leaves
// out of its standard statistics report, as the stack last answered them,
// under the SSRCs of the stream. (Its count of frames dropped by the encoder
// is not taken: it counts each frame the encoder bridge reports dropped
// again when it sees the frame's timestamp skipped.) The stack's worker thread writes while it
// gathers a report; the peer's statistics task reads. Any thread.
//
// Holds one entry per SSRC of a send stream that still exists: a peer has
// one video sender, and a stream the stack destroys is forgotten.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace zyl::internet::webrtc {

struct FrameCounters {
  std::uint32_t frames_input = 0;  // handed to the stream for encoding
  std::uint32_t dropped_by_capturer = 0;
  std::uint32_t dropped_by_encoder_queue = 0;
  std::uint32_t dropped_by_rate_limiter = 0;
  std::uint32_t dropped_by_congestion_window = 0;
};

class FrameCounterTable {
 public:
  void update(const std::vector<std::uint32_t>& ssrcs, const FrameCounters& counters);
  void forget(const std::vector<std::uint32_t>& ssrcs);
  std::map<std::uint32_t, FrameCounters> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, FrameCounters> streams_;
};

}  // namespace zyl::internet::webrtc
