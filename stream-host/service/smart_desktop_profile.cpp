/*
 * Derives the parts of a smart session from a passive profile, a media profile and a host lease.
 * smartCodecMask() offers codec bits only for a passive profile that smartCompatible() accepts.
 * smartStreamProfile() then shapes the capture, smartVideoFormatMask() gives the mask for the
 * engine's formats, and smartLocalConfiguration() joins the lease with those formats in one
 * document. The functions share no state; the caller carries results from one to the next.
 */
#include "stream-host/service/smart_desktop_profile.hpp"

#include <algorithm>

#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::host {
namespace {

namespace wire = smart::DesktopWire;

std::int64_t atLeastTwoThenEven(std::int64_t size) {
  // An odd size loses one, so 1081 becomes 1080; 1, 0 and negative sizes become 2.
  const auto raised = std::max<std::int64_t>(size, 2);
  return raised - raised % 2;
}

}  // namespace

StreamProfile smartStreamProfile(const StreamProfile& passive, const smart::DesktopMediaProfile& media,
                                 const std::string& smartCodec) {
  // Starts from the defaults and not from `passive`, so a passive field that is not copied below
  // has no effect on the session.
  StreamProfile profile;
  profile.width = atLeastTwoThenEven(media.width);
  profile.height = atLeastTwoThenEven(media.height);
  profile.fps = media.fps;
  profile.bitrateMbps = media.bitrateMbps;
  // Any word but "hevc" captures as H.264 here, whereas smartVideoFormatMask() answers an unknown
  // word with 256.
  profile.videoCodec = smartCodec == "hevc" ? StreamVideoCodec::hevc : StreamVideoCodec::h264;

  profile.showCursor = passive.showCursor;
  profile.audioVolume = passive.audioVolume;
  profile.audioMuted = passive.audioMuted;
  profile.source = passive.source;
  profile.scalingMode = passive.scalingMode;
  // Copied as it stands: the limited range is a condition of smartCompatible(), not something this
  // function enforces.
  profile.colorRange = passive.colorRange;
  profile.muteLocalAudio = passive.muteLocalAudio;
  profile.audioOutputDeviceID = passive.audioOutputDeviceID;
  profile.microphoneID = passive.microphoneID;

  // The WebRTC transport seals media itself.
  profile.encryptedMedia = std::nullopt;
  // From here on the values are fixed, whatever the passive profile says. Native scaling, 4:2:0
  // and SDR agree with what smartCompatible() asks for, so a compatible profile loses nothing by
  // them.
  profile.desktopAudioAllowed = true;
  profile.remoteInputEnabled = false;
  profile.scalingProcessor = StreamScalingProcessor::native;
  profile.chromaSampling = StreamChromaSampling::yuv420;
  profile.videoFECPercentage = 20;
  profile.audioMode = StreamAudioMode::system;
  profile.dynamicRange = StreamDynamicRange::sdr;
  profile.encoderMode = StreamEncoderMode::hardwareOnly;
  profile.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  profile.displayRefreshPolicy = StreamDisplayRefreshPolicy::keepCurrent;
  profile.restoreDisplayAfterStreaming = true;
  profile.encoderTuning = StreamEncoderTuning::lowestLatency;
  profile.adaptiveResolution = false;
  profile.audioLayout = StreamAudioLayout::stereo;
  profile.mouseMode = StreamMouseMode::desktopAbsolute;
  profile.touchControlMode = StreamTouchControlMode::automatic;
  return profile;
}

std::uint16_t smartVideoFormatMask(const std::string& smartCodec) {
  if (smartCodec == "hevc") return 8;
  if (smartCodec == "h264") return 2;
  return 256;
}

bool smartCompatible(const StreamProfile& passive) {
  // Automatic audio is accepted beside stereo because smartStreamProfile() sets stereo in either
  // case. The encoder mode need only not be software-only, since the session itself runs
  // hardware-only.
  return passive.source.mode == StreamSourceMode::display &&
         passive.scalingProcessor == StreamScalingProcessor::native &&
         passive.chromaSampling == StreamChromaSampling::yuv420 && passive.colorRange == StreamColorRange::limited &&
         passive.dynamicRange == StreamDynamicRange::sdr && passive.encoderMode != StreamEncoderMode::softwareOnly &&
         (passive.audioLayout == StreamAudioLayout::automatic || passive.audioLayout == StreamAudioLayout::stereo);
}

std::uint16_t smartCodecMask(bool available, std::uint16_t libraryMask, const StreamProfile* passive) {
  // The null test must come before the dereference; without a passive profile nothing is offered.
  if (!available || passive == nullptr || !smartCompatible(*passive)) return 0;
  switch (passive->videoCodec) {
    case StreamVideoCodec::h264: return libraryMask & 2;
    case StreamVideoCodec::hevc: return libraryMask & 8;
    // 10 is 2 | 8, both codecs. A library mask of 11 gives 10 here, and one of 3 gives 2, while a
    // passive HEVC profile with mask 3 gets 0.
    case StreamVideoCodec::automatic: return libraryMask & 10;
  }
  return 0;
}

platform::Json smartLocalConfiguration(const DesktopHostLease& lease, const SmartLocalInputs& inputs) {
  // value() throws when the lease has no authorization, so no document is built for such a lease.
  const DesktopEngineAuthorization& authorization = lease.authorization.value();
  const std::int64_t remaining = wire::integer(inputs.grant, "expiresInMs", 1, 60'000);
  // Each address is wrapped in an array of one, as its key holds a list. Missing smart media
  // becomes an empty object, so "media" is present either way.
  return platform::Json{
      {"connection_kind", "local"},
      {"role", "host"},
      {"attempt_id", lease.clientID},
      {"host_native_id", inputs.hostID},
      {"player_native_id", lease.peer.id},
      {"host_fingerprint", inputs.hostFingerprint},
      {"player_fingerprint", lease.peer.fingerprint},
      {"native_session_id", authorization.session},
      {"native_authorization_generation", authorization.generation},
      {"source_generation", lease.geometry.generation()},
      {"local_addresses", platform::Json::array({lease.peer.localAddress})},
      {"peer_addresses", platform::Json::array({lease.peer.address})},
      {"ice_servers", platform::Json::array()},
      {"remaining_ms", remaining},
      {"transport_epoch", 1},
      {"media", lease.smartMedia.value_or(platform::Json::object())},
      {"video_formats", inputs.videoFormats},
  };
}

}  // namespace zyl::host
