/*
 * Passes decoded frames to a handler at a pace set by the pacing mode. In lowest-latency mode
 * submit calls the handler directly; otherwise frames wait in a short queue, and one timed
 * callback at a time delivers the front frame and schedules the next. When the queue is full the
 * oldest frames give way. The queue, metrics and scheduling state are shared under lock_, which is
 * also held while the handler runs, so a slow handler delays submit, close and metrics on other
 * threads.
 */
#include "stream-core/receiver/frame_presenter.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/signpost.hpp"

namespace zyl::core {
namespace {

constexpr std::string_view kLogSubsystem = "com.zyl.stream.apple";
constexpr std::string_view kLogCategory = "VideoDisplay";

std::uint64_t uptimeNanoseconds() {
  // Negative clock values become 0, as the cast would turn them into huge unsigned times.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(platform::monotonicNow().count(), 0));
}

bool isNativeCadence(bool localNative, FramePacing pacing) { return localNative && pacing == FramePacing::balanced; }

// Gives the seconds between frames. At a target of 60, capped pacing on a 60 Hz display uses 59
// frames per second, but on a 59.94 Hz display, already below the target, it uses 59.94. Native
// cadence ignores the display rate.
double deliveryInterval(std::int64_t targetFramesPerSecond, double displayRefreshRate, FramePacing pacing,
                        bool nativeCadence) {
  // A target below 1 counts as 1, which keeps the division at the end away from zero.
  const double target = targetFramesPerSecond >= 1 ? static_cast<double>(targetFramesPerSecond) : 1.0;
  // NaN and anything below 1 Hz count as 1.
  const double refresh = displayRefreshRate >= 1.0 ? displayRefreshRate : 1.0;
  double rate;
  if (nativeCadence) {
    rate = target;
  } else if (pacing == FramePacing::capped) {
    // Staying a frame under the display's rate keeps the compositor from
    // doubling up frames when the two clocks drift.
    const double r = refresh >= target ? std::max(std::floor(refresh) - 1.0, 1.0) : refresh;
    rate = std::min(target, r);
  } else {
    rate = std::min(target, refresh);
  }
  return 1.0 / rate;
}

}  // namespace

std::shared_ptr<ZYLFramePresenter> ZYLFramePresenter::create(std::uint64_t sessionToken, UUID generation,
                                                             std::int64_t targetFramesPerSecond,
                                                             double displayRefreshRate, bool,
                                                             FramePacing framePacing, bool isHDR, bool localNative,
                                                             Handler handler) {
  return std::shared_ptr<ZYLFramePresenter>(new ZYLFramePresenter(sessionToken, generation, targetFramesPerSecond,
                                                                  displayRefreshRate, framePacing, isHDR, localNative,
                                                                  std::move(handler)));
}

ZYLFramePresenter::ZYLFramePresenter(std::uint64_t sessionToken, UUID generation, std::int64_t targetFramesPerSecond,
                                     double displayRefreshRate, FramePacing framePacing, bool isHDR, bool localNative,
                                     Handler handler)
    : generation_(generation),
      sessionToken_(sessionToken),
      framePacing_(framePacing),
      isHDR_(isHDR),
      nativeCadence_(isNativeCadence(localNative, framePacing)),
      interval_(deliveryInterval(targetFramesPerSecond, displayRefreshRate, framePacing, nativeCadence_)),
      handler_(handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr) {}

ZYLFramePresenter::~ZYLFramePresenter() { close(); }

void ZYLFramePresenter::submit(platform::PixelBuffer pixelBuffer, std::uint64_t timestampMicros) {
  std::lock_guard guard(lock_);
  if (closed_) return;
  auto frame = std::make_shared<const ZYLVideoFrame>(std::move(pixelBuffer), timestampMicros, isHDR_, sessionToken_,
                                                     generation_);
  const std::uint64_t enqueued = uptimeNanoseconds();
  metrics_.submitted += 1;
  if (framePacing_ == FramePacing::lowestLatency) {
    deliver(frame, enqueued);
    return;
  }
  const std::size_t limit = framePacing_ == FramePacing::smoothest || nativeCadence_ ? 3 : 1;
  if (pending_.size() >= limit) {
    // Makes room before the push: with a limit of 3 and 3 frames waiting, excess is 1, so the
    // oldest goes and the queue ends at 3 again.
    const std::size_t excess = pending_.size() - limit + 1;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(excess));
    metrics_.dropped += excess;
  }
  pending_.push_back({std::move(frame), enqueued});
  metrics_.maximumPending = std::max(metrics_.maximumPending, static_cast<std::int64_t>(pending_.size()));
  scheduleIfNeeded();
}

// May be called repeatedly, as the destructor does after an explicit close: the queue is then
// empty and adds nothing to dropped. A callback already posted sees closed_ and returns.
void ZYLFramePresenter::close() {
  std::lock_guard guard(lock_);
  closed_ = true;
  metrics_.dropped += pending_.size();
  pending_.clear();
  handler_.reset();  // a delivery in progress keeps its own reference
  scheduled_ = false;
}

ZYLFramePresenter::Snapshot ZYLFramePresenter::metrics() const {
  std::lock_guard guard(lock_);
  return metrics_;
}

// The caller holds lock_. The scheduled_ flag keeps a single callback outstanding however many
// frames are submitted meanwhile.
void ZYLFramePresenter::scheduleIfNeeded() {
  if (closed_ || scheduled_ || pending_.empty()) return;
  scheduled_ = true;
  const std::uint64_t now = uptimeNanoseconds();
  const auto intervalNanos = static_cast<std::uint64_t>(std::llround(interval_ * 1e9));
  std::uint64_t at = now;
  if (nativeCadence_) {
    // The first frame waits one interval, about 16.7 ms at 60 frames per second. Later ones use
    // the stored due time, or now if that has passed. Balanced pacing without native cadence keeps
    // `at` at now.
    at = std::max(nextPresentation_.value_or(now + intervalNanos), now);
  } else if (framePacing_ == FramePacing::capped || framePacing_ == FramePacing::smoothest) {
    at = now + intervalNanos;
  }
  // An absolute time: the delay stays measured from `now`, however long posting takes.
  queue_.at(platform::Nanoseconds(at), [weak = weak_from_this()] {
    // The weak reference lets the presenter be destroyed while a callback is pending; the callback
    // then does nothing.
    if (auto self = weak.lock()) self->deliverScheduled();
  });
}

void ZYLFramePresenter::deliverScheduled() {
  std::lock_guard guard(lock_);
  if (closed_) return;
  // Must be cleared before the scheduleIfNeeded call at the end, which would otherwise return
  // without posting the next delivery.
  scheduled_ = false;
  if (!pending_.empty()) {
    const std::uint64_t now = uptimeNanoseconds();
    discardLateFrames(now);
    // Counts from the actual delivery, not the planned time, so a late callback does not cause a
    // burst of catching up.
    if (nativeCadence_) nextPresentation_ = now + static_cast<std::uint64_t>(std::llround(interval_ * 1e9));
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    deliver(next.frame, next.enqueued);
  }
  scheduleIfNeeded();
}

void ZYLFramePresenter::discardLateFrames(std::uint64_t now) {
  if (!nativeCadence_) return;
  const double limit = 3.0 * interval_ * 1e9;
  // At least one frame is kept, however old, so the caller can still take the front. The limit is
  // three intervals, 50 ms at 60 frames per second. Comparing the times first keeps the unsigned
  // subtraction from wrapping.
  while (pending_.size() >= 2 && now > pending_.front().enqueued &&
         static_cast<double>(now - pending_.front().enqueued) > limit) {
    pending_.pop_front();
    metrics_.dropped += 1;
  }
}

void ZYLFramePresenter::deliver(const ZYLVideoFrame::Ptr& frame, std::uint64_t enqueued) {
  // Without a handler the frame is discarded and counted as neither presented nor dropped.
  if (closed_ || !handler_) return;
  const std::uint64_t now = uptimeNanoseconds();
  const std::uint64_t wait = now > enqueued ? now - enqueued : 0;
  if (platform::signpost::enabled()) {
    char message[64];
    std::snprintf(message, sizeof message, "wait_us=%llu pending=%d", static_cast<unsigned long long>(wait / 1000),
                  static_cast<int>(pending_.size()));
    platform::signpost::event(kLogSubsystem, kLogCategory, "PresentationQueue", message);
  }
  metrics_.presented += 1;
  metrics_.totalHandoffNanoseconds += wait;
  metrics_.maximumHandoffNanoseconds = std::max(metrics_.maximumHandoffNanoseconds, wait);
  const std::shared_ptr<const Handler> handler = handler_;
  (*handler)(frame);
}

}  // namespace zyl::core
