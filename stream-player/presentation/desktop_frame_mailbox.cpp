/*
 * Coalesces frames: `offer` swaps a wanted frame into a single slot and posts a drain only if
 * `scheduled_` was clear. `drain` empties the slot and clears the flag. Suspending, dropping and
 * closing empty the slot too, but leave a posted drain in the queue.
 */
#include "stream-player/presentation/desktop_frame_mailbox.hpp"

#include <utility>

#include "platform/main_queue.hpp"

namespace zyl::player {

std::shared_ptr<DesktopFrameMailbox> DesktopFrameMailbox::create(Deliver deliver) {
  return std::make_shared<DesktopFrameMailbox>(Passkey(), std::move(deliver));
}

void DesktopFrameMailbox::offer(core::ZYLVideoFrame::Ptr frame) {
  bool wasScheduled = false;
  {
    std::lock_guard guard(lock_);
    if (closed_ || suspended_) return;  // `frame` is released after the unlock
    std::swap(latest_, frame);          // the replaced frame leaves with `frame`
    wasScheduled = std::exchange(scheduled_, true);
  }
  if (wasScheduled) return;
  platform::MainQueue::async([weak = weak_from_this()] {
    if (auto mailbox = weak.lock()) mailbox->drain();
  });
}

void DesktopFrameMailbox::drain() {
  core::ZYLVideoFrame::Ptr frame;  // a refused frame is released after the unlock
  bool wanted = false;
  {
    std::lock_guard guard(lock_);
    std::swap(frame, latest_);
    wanted = !closed_ && !suspended_;
    // Cleared in the same locked step that takes the frame; if cleared later, an offer in between
    // would post nothing and its frame would be stuck until the next offer.
    scheduled_ = false;
  }
  if (wanted && frame) deliver_(frame);
}

void DesktopFrameMailbox::setSuspended(bool suspended) {
  // Declared before the guard and so destroyed after it: the old frame is released unlocked.
  core::ZYLVideoFrame::Ptr dropped;
  std::lock_guard guard(lock_);
  suspended_ = suspended;
  std::swap(dropped, latest_);
}

void DesktopFrameMailbox::dropPending() {
  core::ZYLVideoFrame::Ptr dropped;
  std::lock_guard guard(lock_);
  std::swap(dropped, latest_);
}

void DesktopFrameMailbox::close() {
  core::ZYLVideoFrame::Ptr dropped;
  std::lock_guard guard(lock_);
  closed_ = true;
  std::swap(dropped, latest_);
}

bool DesktopFrameMailbox::closed() const {
  std::lock_guard guard(lock_);
  return closed_;
}

}  // namespace zyl::player
