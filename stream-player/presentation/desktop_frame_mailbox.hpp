#pragma once
// Hands decoded frames from the engines' threads to the main queue: keeps
// only the newest undelivered frame and at most one delivery posted.
// offer() may be called from any thread; drain() and `deliver` run on the
// main queue; the flag changes come from main-queue code. The mutex guards
// the four fields only: it is never held across `deliver`, a post, or the
// release or allocation of a frame. The posted delivery holds the mailbox
// weakly: a mailbox released first delivers nothing. Shared (create()).
#include <functional>
#include <memory>
#include <mutex>

#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::player {

class DesktopFrameMailbox : public std::enable_shared_from_this<DesktopFrameMailbox> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using Deliver = std::function<void(const core::ZYLVideoFrame::Ptr&)>;

  static std::shared_ptr<DesktopFrameMailbox> create(Deliver deliver);
  DesktopFrameMailbox(Passkey, Deliver deliver) : deliver_(std::move(deliver)) {}
  DesktopFrameMailbox(const DesktopFrameMailbox&) = delete;
  DesktopFrameMailbox& operator=(const DesktopFrameMailbox&) = delete;

  // Keeps the frame as the newest (a pending one is dropped) and posts a
  // delivery unless one is outstanding. Discarded while suspended or closed.
  void offer(core::ZYLVideoFrame::Ptr frame);
  // The posted delivery: hands the pending frame, if any and still wanted, to
  // `deliver`.
  void drain();

  // Pausing or resuming; either drops the pending frame.
  void setSuspended(bool suspended);
  void dropPending();
  // For good: later offers are discarded and a resume does not reopen it.
  void close();
  bool closed() const;

 private:
  const Deliver deliver_;
  mutable std::mutex lock_;
  core::ZYLVideoFrame::Ptr latest_;
  bool scheduled_ = false;
  bool suspended_ = false;
  bool closed_ = false;
};

}  // namespace zyl::player
