/*
 * Counts a gap as lost when a newer sequence arrives, and takes one loss back when a missing
 * number turns up late.
 */
#include "stream-core/receiver/packet_loss_window.hpp"

#include <algorithm>

namespace zyl::core {

void ZYLPacketLossWindow::remember(std::uint32_t sequence) {
  const std::size_t slot = sequence & (maximumRemembered - 1);
  std::uint64_t& word = present_[slot / 64];
  const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
  if ((word & bit) == 0) ++remembered_;
  word |= bit;
  numbers_[slot] = sequence;
}

bool ZYLPacketLossWindow::forget(std::uint32_t sequence) {
  const std::size_t slot = sequence & (maximumRemembered - 1);
  std::uint64_t& word = present_[slot / 64];
  const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
  // The slot may hold another number with the same low 16 bits, so the full number must match.
  if ((word & bit) == 0 || numbers_[slot] != sequence) return false;
  word &= ~bit;
  --remembered_;
  return true;
}

void ZYLPacketLossWindow::record(std::uint32_t sequence) {
  if (!highest_) {
    highest_ = sequence;
    received_ = 1;
    return;
  }
  // The signed difference survives wraparound: from 0xFFFFFFFE to 1 it is 3, so two packets are
  // counted lost.
  const auto d = static_cast<std::int32_t>(sequence - *highest_);
  if (d > 0) {
    ++received_;
    if (d >= 2) {
      lost_ += d - 1;
      const auto remembered = std::min<std::uint32_t>(static_cast<std::uint32_t>(d - 1), maximumGapRemembered);
      for (std::uint32_t i = 1; i <= remembered; ++i) remember(*highest_ + i);
    }
    highest_ = sequence;
    return;
  }
  // Forgetting the number makes a second copy fail here, so duplicates change no count.
  if (forget(sequence)) {
    ++received_;
    lost_ = std::max<std::int64_t>(lost_ - 1, 0);
  }
}

ZYLPacketLossWindow::Snapshot ZYLPacketLossWindow::snapshotAndReset() {
  Snapshot snapshot{received_, lost_, 0};
  const auto total = received_ + lost_;
  // Three received and one lost give 1 * 100,000 / 4 = 25,000, or 25 percent.
  if (total > 0) snapshot.loss = static_cast<std::uint32_t>(std::min<std::int64_t>(lost_ * 100'000 / total, 100'000));
  received_ = 0;
  lost_ = 0;
  std::fill(present_.begin(), present_.end(), 0);
  remembered_ = 0;
  return snapshot;
}

}  // namespace zyl::core
