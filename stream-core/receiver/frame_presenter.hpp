#pragma once
// Paces decoded frames to whoever shows them. Frames are submitted from the
// decoder's thread and handed to `handler` on the presenter's own serial
// queue at a cadence chosen from the stream's frame rate, the display's
// refresh rate and the frame pacing (lowestLatency hands over at once, on
// the submitting thread). At most one frame (balanced, capped) or three
// (smoothest, native cadence) wait; a newer frame displaces the oldest.
//
// One recursive lock serialises submit, delivery and close; the handler runs
// with it held, so it may call back into the presenter (close() included)
// but must not wait for another thread that needs the presenter. Created
// shared (scheduled deliveries hold it weakly); releasing it closes it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clock.hpp"
#include "platform/pixel_buffer.hpp"
#include "platform/serial_queue.hpp"
#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::core {

class ZYLFramePresenter : public std::enable_shared_from_this<ZYLFramePresenter> {
 public:
  using Handler = std::function<void(const ZYLVideoFrame::Ptr& frame)>;

  struct Snapshot {
    std::uint64_t submitted = 0;
    std::uint64_t presented = 0;
    std::uint64_t dropped = 0;
    std::int64_t pending = 0;  // kept 0 here; filled in by owners that report it
    std::int64_t maximumPending = 0;
    std::uint64_t totalHandoffNanoseconds = 0;
    std::uint64_t maximumHandoffNanoseconds = 0;
    bool closed = false;  // likewise
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };

  // localNative: a stream of the native engine (paced at its own frame rate
  // when balanced). reducePresentationFrameRate does not change the pacing.
  static std::shared_ptr<ZYLFramePresenter> create(std::uint64_t sessionToken, UUID generation,
                                                   std::int64_t targetFramesPerSecond, double displayRefreshRate,
                                                   bool reducePresentationFrameRate, FramePacing framePacing,
                                                   bool isHDR, bool localNative, Handler handler);
  ~ZYLFramePresenter();
  ZYLFramePresenter(const ZYLFramePresenter&) = delete;
  ZYLFramePresenter& operator=(const ZYLFramePresenter&) = delete;

  // Never blocks for longer than the lock.
  void submit(platform::PixelBuffer pixelBuffer, std::uint64_t timestampMicros);
  // Final: pending frames count as dropped, the handler is released.
  void close();

  Snapshot metrics() const;
  double interval() const { return interval_; }
  bool nativeCadence() const { return nativeCadence_; }

 private:
  struct Pending {
    ZYLVideoFrame::Ptr frame;
    std::uint64_t enqueued;  // uptime, nanoseconds
  };

  ZYLFramePresenter(std::uint64_t sessionToken, UUID generation, std::int64_t targetFramesPerSecond,
                    double displayRefreshRate, FramePacing framePacing, bool isHDR, bool localNative, Handler handler);
  void scheduleIfNeeded();
  void deliverScheduled();
  void deliver(const ZYLVideoFrame::Ptr& frame, std::uint64_t enqueued);
  void discardLateFrames(std::uint64_t now);

  platform::SerialQueue queue_{"com.zyl.stream.frame-presentation", platform::SerialQueue::Priority::userInteractive};
  mutable std::recursive_mutex lock_;
  const UUID generation_;
  const std::uint64_t sessionToken_;
  const FramePacing framePacing_;
  const bool isHDR_;
  const bool nativeCadence_;
  const double interval_;
  std::shared_ptr<const Handler> handler_;
  std::deque<Pending> pending_;
  bool scheduled_ = false;
  bool closed_ = false;
  Snapshot metrics_;
  std::optional<std::uint64_t> nextPresentation_;
};

}  // namespace zyl::core
