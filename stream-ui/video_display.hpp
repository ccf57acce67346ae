#pragma once
// The hand-over point between the thread that produces decoded frames and
// the main thread. A display shows one stream at a time (chosen by session
// token and generation with begin()), keeps only the newest frame of it and
// delivers that frame on the main thread to every attached view. Frames
// that arrive while a delivery is pending replace the waiting one, so a
// slow main thread drops frames instead of building a backlog.
//
// submit() and fence() may be called from any thread; everything else runs
// on the main thread (platform::MainQueue). One lock guards the stream
// fields and counters and is never held while a target or the format
// handler runs. Created shared: the main-thread tasks hold it weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/video_format.hpp"

namespace zyl::ui {

class ZYLVideoDisplay : public std::enable_shared_from_this<ZYLVideoDisplay> {
 public:
  // Called with the delivered frame, or with null to clear the image.
  using Target = std::function<void(const core::ZYLVideoFrame::Ptr& frame)>;
  using FormatHandler = std::function<void(const ZYLVideoFormat& format)>;

  // Hand-over counters since the last begin().
  struct HandoffStatistics {
    std::uint64_t submitted = 0;
    std::uint64_t delivered = 0;
    std::uint64_t replaced = 0;
    std::uint64_t maximumHandoffNanoseconds = 0;
    friend bool operator==(const HandoffStatistics&, const HandoffStatistics&) = default;
  };

  // Starts with no stream and a random generation. Throws
  // std::runtime_error when the random source fails.
  static std::shared_ptr<ZYLVideoDisplay> create();
  ZYLVideoDisplay(const ZYLVideoDisplay&) = delete;
  ZYLVideoDisplay& operator=(const ZYLVideoDisplay&) = delete;

  // Chooses the stream to show and resets the counters. Does not clear the
  // newest frame: the owner closes the previous stream first.
  void begin(std::uint64_t sessionToken, core::UUID generation);
  // Ends the stream when each given value matches (an absent one always
  // does) and clears the views; false, with nothing changed, otherwise.
  bool close(std::optional<std::uint64_t> expectedToken = std::nullopt,
             std::optional<core::UUID> expectedGeneration = std::nullopt);
  // Accepts the frame when it belongs to the stream shown; drops it
  // silently otherwise (also a frame without a generation).
  void submit(core::ZYLVideoFrame::Ptr frame);
  // Ends the stream when it still has this generation; the views are
  // cleared later on the main thread unless a new begin() came first.
  void fence(core::UUID expectedGeneration);

  // Stores `target` under `owner` unless that owner is already attached;
  // returns the newest frame so the view can show it at once.
  core::ZYLVideoFrame::Ptr attach(const void* owner, Target target);
  void detach(const void* owner);
  bool isAttached(const void* owner) const;

  void setFormatHandler(FormatHandler handler) { formatHandler_ = std::move(handler); }
  // The format of the last delivered frame; none after a clear.
  const std::optional<ZYLVideoFormat>& format() const { return format_; }

  HandoffStatistics statistics() const;

 private:
  ZYLVideoDisplay() = default;
  void deliver(std::uint64_t expectedToken, core::UUID attempt);
  bool stillShowing(std::uint64_t expectedToken, const core::UUID& attempt) const;
  void clearTargets();

  mutable std::mutex lock_;
  std::uint64_t token_ = 0;
  core::UUID generation_{};
  core::ZYLVideoFrame::Ptr latest_;
  bool scheduled_ = false;
  std::uint64_t enqueued_ = 0;  // uptime in ns when latest_ was accepted
  HandoffStatistics statistics_;

  // Main thread only.
  std::optional<ZYLVideoFormat> format_;
  FormatHandler formatHandler_;
  std::vector<std::pair<const void*, std::shared_ptr<const Target>>> targets_;
};

}  // namespace zyl::ui
