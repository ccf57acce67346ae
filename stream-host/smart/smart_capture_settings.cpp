/*
 * Turns a stream profile into capture settings for a smart session. One function rejects profiles
 * outside the single supported format, and the other writes that format as constants without
 * looking at the profile's own values, so the check has to run first or a mismatch would go
 * unnoticed. Video, PCM, the currency query and errors each pass through a callback that locks a
 * weak session reference on every call.
 */
#include "stream-host/smart/smart_capture_settings.hpp"

#include <utility>

#include "smart-client/bridge/smart_error.hpp"

namespace zyl::host {

void requireSmartMedia(const StreamProfile& profile) {
  // All five must match together; one deviation, such as stereo SDR in 4:2:0 but with full colour
  // range, is enough to throw, and the error does not say which one it was.
  const bool supported = profile.dynamicRange == StreamDynamicRange::sdr &&
                         profile.chromaSampling == StreamChromaSampling::yuv420 &&
                         profile.colorRange == StreamColorRange::limited &&
                         profile.audioLayout == StreamAudioLayout::stereo &&
                         profile.scalingProcessor == StreamScalingProcessor::native;
  if (!supported) throw smart::ZYLSmartError("stream_engine_media_unavailable", false, 0);
}

ScreenCapture::Settings smartCaptureSettings(const StreamProfile& profile,
                                             const std::shared_ptr<smart::ZYLSmartSession>& runtime,
                                             std::function<void()> failed) {
  ScreenCapture::Settings settings;
  settings.width = static_cast<int>(profile.width);
  settings.height = static_cast<int>(profile.height);
  settings.fps = static_cast<int>(profile.fps);
  settings.bitrateMbps = static_cast<int>(profile.bitrateMbps);
  settings.showCursor = profile.showCursor;
  settings.source = profile.source;
  settings.scalingMode = profile.scalingMode;
  // These constants repeat the values requireSmartMedia() insists on. Changing one side alone
  // would let the capture produce something other than what the profile was accepted for.
  settings.scalingProcessor = StreamScalingProcessor::native;
  settings.chromaSampling = StreamChromaSampling::yuv420;
  settings.colorRange = StreamColorRange::limited;
  settings.dynamicRange = StreamDynamicRange::sdr;
  settings.encoderMode = StreamEncoderMode::hardwareOnly;
  settings.encoderTuning = StreamEncoderTuning::lowestLatency;
  settings.audioMode = profile.audioMode;
  settings.muteLocalAudio = profile.muteLocalAudio;
  settings.audioOutputDeviceID = profile.audioOutputDeviceID;
  settings.microphoneID = profile.microphoneID;
  settings.audioVolume = profile.audioVolume;
  settings.audioMuted = profile.audioMuted;
  // Two channels is the stereo layout requireSmartMedia() demands.
  settings.audioChannels = 2;
  settings.captureAudio = true;
  settings.videoCodec = profile.videoCodec;

  // The session encodes through its own encoder: nothing comes back here.
  settings.onFrame = [](std::vector<std::uint8_t>, std::uint64_t, bool) {};
  settings.onAudio = [](std::span<const std::uint8_t>, std::uint64_t, std::uint16_t) {};
  settings.shouldForceKeyFrame = [] { return false; };
  settings.onEncodeLatency = [](double) {};

  // A strong reference in the callbacks would keep the session alive for as long as the capture
  // holds its settings.
  const std::weak_ptr<smart::ZYLSmartSession> weak = runtime;
  settings.smartVideo = [weak](platform::PixelBuffer image, platform::MediaTime, ScreenCapture::FrameDone done) {
    // The capture counts the frame in flight until `done`, so it runs
    // exactly once, also without a session.
    if (const auto session = weak.lock()) session->submitVideo(std::move(image), std::move(done));
    else if (done) done();
  };
  settings.smartPCM = [weak](std::span<const float> samples, std::uint64_t timestamp) {
    if (const auto session = weak.lock()) session->submitPCM(samples, static_cast<double>(timestamp));
  };
  // A session that is gone counts as not current, the same answer as a closed fence.
  settings.smartCurrent = [weak] {
    const auto session = weak.lock();
    return session && session->fence()->current();
  };
  // The fence closes before `failed` runs, so the owner's handler already finds the session unable
  // to act. `failed` is still called when the session is gone, and an empty one is skipped.
  settings.onError = [weak, failed = std::move(failed)](const platform::DomainError&) {
    if (const auto session = weak.lock()) session->fenceEffects();
    if (failed) failed();
  };
  return settings;
}

}  // namespace zyl::host
