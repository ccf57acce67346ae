#pragma once
// What a smart session's screen capture is made with: the stream profile's
// size, rate, source and audio, fixed to the one picture and sound format
// the smart path carries, and callbacks that hand raw frames and PCM to the
// session instead of the capture's own encoders. The callbacks hold the
// session weakly: once it is gone, frames are finished at once and audio is
// dropped. Stateless; any thread.
#include <functional>
#include <memory>

#include "smart-client/session/smart_session.hpp"
#include "stream-host/capture/screen_capture.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// ZYLSmartError "stream_engine_media_unavailable" unless the profile asks
// for SDR, 4:2:0, limited range, stereo and the native scaler.
void requireSmartMedia(const StreamProfile& profile);

// `failed` runs after the session was fenced when the running capture
// reports an error.
ScreenCapture::Settings smartCaptureSettings(const StreamProfile& profile,
                                             const std::shared_ptr<smart::ZYLSmartSession>& runtime,
                                             std::function<void()> failed);

}  // namespace zyl::host
