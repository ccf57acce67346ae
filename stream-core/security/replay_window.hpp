#pragma once
// The anti-replay window of one sealed-datagram channel: any order of arrival
// within 1024 sequence numbers below the highest accepted one, each number
// once. A value type owned by one receive loop; not shared between threads.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zyl::core {

class ZYLReplayWindow {
 public:
  static constexpr std::size_t kSize = 1024;

  // Whether `sequence` would be accepted now: not 0, not 1024 or more below
  // the highest, not accepted before. Records nothing.
  bool admits(std::uint64_t sequence) const noexcept {
    if (sequence == 0) return false;
    if (sequence <= highest_ && highest_ - sequence >= kSize) return false;
    return slots_[sequence % kSize] != sequence;
  }

  // Accepts and records `sequence` when admits() says so.
  bool accept(std::uint64_t sequence) noexcept {
    if (!admits(sequence)) return false;
    record(sequence);
    return true;
  }

  // Records an admitted sequence; for callers that must verify a datagram
  // between the check and the update.
  void record(std::uint64_t sequence) noexcept {
    if (sequence > highest_) highest_ = sequence;
    slots_[sequence % kSize] = sequence;
  }

  // The highest sequence accepted so far, 0 before the first.
  std::uint64_t highest() const noexcept { return highest_; }

 private:
  // Within the window every accepted number owns its own slot, so a slot
  // holding the number itself means "seen"; numbers that fell out of the
  // window are pruned simply by being overwritten or never matching again.
  std::uint64_t highest_ = 0;
  std::array<std::uint64_t, kSize> slots_{};
};

}  // namespace zyl::core
