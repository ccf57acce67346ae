#pragma once
// A scripted screen source for tests: displays, windows and applications as
// the test sets them, injected failures, and streams whose frames the test
// emits one by one on its own thread (stamped with the platform clock, so a
// ScopedTestClock decides the times). Each frame is a deterministic pattern
// that moves with the frame counter: a band of colour whose position is the
// counter. Thread-safe.
#include <map>
#include <mutex>

#include "platform/capture/screen_source.hpp"

namespace zyl::platform {

class SyntheticScreenSource final : public ScreenSource, public std::enable_shared_from_this<SyntheticScreenSource> {
 public:
  void setContent(ShareableContent content);
  void setPermitted(bool permitted);
  // The next content listing, stream start or update fails with `error`.
  void failContent(DomainError error);
  void failStart(DomainError error);
  void failUpdate(DomainError error);

  // Emits one frame to every running stream (the pattern for `frame`, at the
  // stream's configured size and format); returns how many got it.
  std::size_t emitFrame(std::uint64_t frame);
  std::size_t emitAudio(CaptureOutputType type, const PcmBlock& block);
  // Stops every running stream with `error`, through its stop handler.
  void failStreams(const DomainError& error);

  std::size_t runningStreams() const;
  std::vector<CaptureConfiguration> configurations() const;
  // What each stream made so far was last told of its consumer's
  // readiness (true until told otherwise). Frames are emitted either way.
  std::vector<bool> consumerReadiness() const;
  // The filters and audio outputs of streams made so far, in order.
  std::vector<CaptureFilter> filters() const;
  std::vector<std::vector<CaptureOutputType>> audioOutputs() const;

  bool permitted() override;
  ShareableContent shareableContent(bool onScreenWindowsOnly) override;
  std::unique_ptr<CaptureStream> makeStream(const CaptureFilter& filter,
                                            const CaptureConfiguration& configuration) override;

  // The pattern of frame `frame` in `picture` (BGRA or a YUV format).
  static void drawPattern(const PixelBuffer& picture, std::uint64_t frame);

 private:
  class Stream;
  struct StreamState;

  mutable std::mutex mutex_;
  ShareableContent content_;
  bool permitted_ = true;
  std::optional<DomainError> contentFailure_;
  std::optional<DomainError> startFailure_;
  std::optional<DomainError> updateFailure_;
  std::vector<std::shared_ptr<StreamState>> streams_;
};

}  // namespace zyl::platform
