#include "stream-host/service/desktop_stream_profile.hpp"

#include <algorithm>

namespace zyl::host {
namespace {

std::int64_t evenAtLeastTwo(std::int64_t size) { return std::max<std::int64_t>(size - size % 2, 2); }

}  // namespace

std::optional<StreamProfile> desktopStreamProfile(const StreamProfile& passive,
                                                  const std::optional<smart::DesktopMediaProfile>& media, bool audio) {
  StreamProfile profile;
  if (media) {
    if (media->codec == "h264") profile.videoCodec = StreamVideoCodec::h264;
    else if (media->codec == "hevc") profile.videoCodec = StreamVideoCodec::hevc;
    else return std::nullopt;
    profile.width = evenAtLeastTwo(media->width);
    profile.height = evenAtLeastTwo(media->height);
    profile.fps = media->fps;
    profile.bitrateMbps = media->bitrateMbps;
  } else {
    profile.videoCodec = StreamVideoCodec::h264;
    profile.width = 1920;
    profile.height = 1080;
    profile.fps = 60;
    profile.bitrateMbps = std::clamp<std::int64_t>(passive.bitrateMbps, 10, 40);
  }

  // What the host user chose for every stream.
  profile.encryptedMedia = passive.encryptedMedia;
  profile.showCursor = passive.showCursor;
  profile.audioVolume = passive.audioVolume;
  profile.audioMuted = passive.audioMuted;
  profile.source = passive.source;
  profile.scalingMode = passive.scalingMode;
  profile.muteLocalAudio = passive.muteLocalAudio;
  profile.encoderMode = passive.encoderMode;
  profile.encoderTuning = passive.encoderTuning;
  profile.audioOutputDeviceID = passive.audioOutputDeviceID;

  profile.desktopAudioAllowed = audio;
  // Desktop input travels over the desktop input channel, never the media stream.
  profile.remoteInputEnabled = false;
  profile.scalingProcessor = StreamScalingProcessor::native;
  profile.chromaSampling = StreamChromaSampling::yuv420;
  profile.colorRange = StreamColorRange::limited;
  profile.videoFECPercentage = 20;
  profile.audioMode = StreamAudioMode::system;
  profile.dynamicRange = StreamDynamicRange::sdr;
  profile.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  profile.displayRefreshPolicy = StreamDisplayRefreshPolicy::keepCurrent;
  profile.restoreDisplayAfterStreaming = true;
  profile.adaptiveResolution = false;
  profile.audioLayout = StreamAudioLayout::stereo;
  profile.microphoneID = std::nullopt;
  profile.mouseMode = StreamMouseMode::desktopAbsolute;
  profile.touchControlMode = StreamTouchControlMode::automatic;
  return profile;
}

}  // namespace zyl::host
