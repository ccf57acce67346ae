#include "stream-core/receiver/packet_loss_window.hpp"

#include <algorithm>

namespace zyl::core {

void ZYLPacketLossWindow::record(std::uint32_t sequence) {
  if (!highest_) {
    highest_ = sequence;
    received_ = 1;
    return;
  }
  const auto d = static_cast<std::int32_t>(sequence - *highest_);
  if (d > 0) {
    ++received_;
    if (d >= 2) {
      lost_ += d - 1;
      const auto remembered = std::min<std::uint32_t>(static_cast<std::uint32_t>(d - 1), maximumGapRemembered);
      for (std::uint32_t i = 1; i <= remembered && presumedLost_.size() < maximumRemembered; ++i) {
        presumedLost_.insert(*highest_ + i);
      }
    }
    highest_ = sequence;
    return;
  }
  if (presumedLost_.erase(sequence) != 0) {
    ++received_;
    lost_ = std::max<std::int64_t>(lost_ - 1, 0);
  }
}

ZYLPacketLossWindow::Snapshot ZYLPacketLossWindow::snapshotAndReset() {
  Snapshot snapshot{received_, lost_, 0};
  const auto total = received_ + lost_;
  if (total > 0) snapshot.loss = static_cast<std::uint32_t>(std::min<std::int64_t>(lost_ * 100'000 / total, 100'000));
  received_ = 0;
  lost_ = 0;
  presumedLost_.clear();
  return snapshot;
}

}  // namespace zyl::core
