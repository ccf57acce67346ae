#pragma once
// Feeds the host's captured screen and audio into one smart session: a
// screen capture built from the session's stream profile hands its raw
// frames and PCM to the session instead of its own encoders, and is stopped
// again when the session may no longer act. The host service makes one per
// smart desktop session, starts it when the session reports "media_ready"
// and stops it when the desktop session stops.
//
// The session's fence is the cut-off for media. `authority` is the owner's
// gate, asked before each step that would take effect; it throws when the
// session may no longer stream. Any failure of the start-up fences the
// session and then calls `failed` (once per failure); nothing is raised to
// the owner.
//
// Threads: every method may be called from any thread and never waits. The
// start-up and stop run one after the other on the media's own serial queue
// "id.zylstream.smart-media"; the capture delivers on its own queue
// "id.zylstream.capture". Dropping the media cancels a start-up still
// running and releases the capture on that queue.
#include <functional>
#include <memory>

#include "smart-client/session/smart_session.hpp"
#include "stream-host/capture/screen_capture.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

class ZYLSmartHostMedia {
 public:
  // Throws (any error) when the session may no longer stream.
  using Authority = std::function<void()>;
  using Failed = std::function<void()>;
  // True when the capture stopped or none existed.
  using StopCompletion = std::function<void(bool)>;

  // `runtime` is not null. `system` is what the capture stands on.
  ZYLSmartHostMedia(std::shared_ptr<smart::ZYLSmartSession> runtime, StreamProfile profile, Authority authority,
                    Failed failed, ScreenCaptureSystem system = ScreenCaptureSystem::x11());
  ~ZYLSmartHostMedia();
  ZYLSmartHostMedia(const ZYLSmartHostMedia&) = delete;
  ZYLSmartHostMedia& operator=(const ZYLSmartHostMedia&) = delete;

  // Starts the capture once, unless the session is fenced already; later
  // calls do nothing.
  void start();
  // Waits for a start-up still running, then stops the capture; the
  // completion runs on the media's queue.
  void stop(StopCompletion completion);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zyl::host
