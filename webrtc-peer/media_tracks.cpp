// A bound session's media tracks and transceivers, pinned to the granted
// video codec and profile and to stereo Opus, and the negotiated codecs
// handed to the media fence.
#include <stdexcept>
#include <string>
#include <vector>

#include "api/media_stream_interface.h"
#include "api/rtp_transceiver_interface.h"
#include "api/transport/bitrate_settings.h"
#include "webrtc-peer/fenced_frames.hpp"
#include "webrtc-peer/media_policy.hpp"
#include "webrtc-peer/native_video.hpp"
#include "webrtc-peer/peer.hpp"

namespace zyl::internet::webrtc {
namespace {

using Direction = ::webrtc::RtpTransceiverDirection;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

constexpr char kStreamId[] = "zyl-stream";
constexpr char kVideoTrackId[] = "zyl-desktop";
constexpr char kAudioTrackId[] = "zyl-loopback";

// Loopback capture is the program's own sound: nothing to clean up.
cricket::AudioOptions untouched_audio() {
  cricket::AudioOptions options;
  options.echo_cancellation = false;
  options.auto_gain_control = false;
  options.noise_suppression = false;
  options.highpass_filter = false;
  return options;
}

rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> transceiver_of(
    ::webrtc::PeerConnectionInterface& connection, const rtc::scoped_refptr<::webrtc::RtpSenderInterface>& sender) {
  for (const auto& transceiver : connection.GetTransceivers()) {
    if (transceiver->sender() == sender) return transceiver;
  }
  return nullptr;
}

std::vector<MediaFence::Codec> fence_list(const ::webrtc::RtpParameters& parameters) {
  std::vector<MediaFence::Codec> codecs;
  for (const auto& codec : parameters.codecs) {
    MediaFence::Codec entry{codec.name, codec.payload_type, std::nullopt};
    const auto apt = codec.parameters.find("apt");
    if (apt != codec.parameters.end()) entry.apt = apt->second;
    codecs.push_back(std::move(entry));
  }
  return codecs;
}

}  // namespace

void Peer::prepare_media() {
  if (media_prepared_ || !native_allowed()) refuse("RTC_MEDIA_PERMISSION");
  const bool with_audio = !settings_.is_sign_in;
  const std::vector<std::string> streams{kStreamId};
  Media media;
  {
    std::lock_guard lock(encoder_->mutex);
    media = encoder_->media;
  }

  if (settings_.is_host) {
    {
      std::lock_guard lock(media_mutex_);
      video_source_ = rtc::make_ref_counted<NativeSource>();
    }
    local_video_track_ = factory_->CreateVideoTrack(kVideoTrackId, video_source_.get());
    if (with_audio) {
      const auto source = factory_->CreateAudioSource(untouched_audio());
      local_audio_track_ = factory_->CreateAudioTrack(kAudioTrackId, source.get());
    }
    if (!local_video_track_ || (with_audio && !local_audio_track_)) refuse("RTC_MEDIA_TRACK");
    const auto video_sender = connection_->AddTrack(local_video_track_, streams);
    if (!video_sender.ok()) refuse("RTC_MEDIA_TRACK");
    rtc::scoped_refptr<::webrtc::RtpSenderInterface> audio_sender;
    if (with_audio) {
      auto added = connection_->AddTrack(local_audio_track_, streams);
      if (!added.ok()) refuse("RTC_MEDIA_TRACK");
      audio_sender = added.MoveValue();
    }
    video_transceiver_ = transceiver_of(*connection_, video_sender.value());
    if (with_audio) audio_transceiver_ = transceiver_of(*connection_, audio_sender);
    if (!video_transceiver_ || !video_transceiver_->SetDirectionWithError(Direction::kSendOnly).ok()) {
      refuse("RTC_MEDIA_TRANSCEIVER");
    }
    if (with_audio &&
        (!audio_transceiver_ || !audio_transceiver_->SetDirectionWithError(Direction::kSendOnly).ok())) {
      refuse("RTC_MEDIA_TRANSCEIVER");
    }
  } else {
    ::webrtc::RtpTransceiverInit init;
    init.direction = Direction::kRecvOnly;
    init.stream_ids = streams;
    auto video = connection_->AddTransceiver(cricket::MEDIA_TYPE_VIDEO, init);
    if (!video.ok()) refuse("RTC_MEDIA_TRANSCEIVER");
    video_transceiver_ = video.MoveValue();
    if (with_audio) {
      auto audio = connection_->AddTransceiver(cricket::MEDIA_TYPE_AUDIO, init);
      if (!audio.ok()) refuse("RTC_MEDIA_TRANSCEIVER");
      audio_transceiver_ = audio.MoveValue();
    }
  }

  const auto capabilities = [this](cricket::MediaType kind) {
    return settings_.is_host ? factory_->GetRtpSenderCapabilities(kind).codecs
                             : factory_->GetRtpReceiverCapabilities(kind).codecs;
  };
  auto video_codecs = video_preferences(capabilities(cricket::MEDIA_TYPE_VIDEO), media);
  if (video_codecs.empty() || !video_transceiver_->SetCodecPreferences(video_codecs).ok()) {
    refuse("RTC_CODEC_UNAVAILABLE");
  }
  if (audio_transceiver_) {
    auto audio_codecs = opus_preferences(capabilities(cricket::MEDIA_TYPE_AUDIO));
    if (audio_codecs.empty() || !audio_transceiver_->SetCodecPreferences(audio_codecs).ok()) {
      refuse("RTC_AUDIO_CODEC_UNAVAILABLE");
    }
  }
  if (!settings_.is_host) {
    media_prepared_ = true;
    return;
  }

  video_transceiver_->sender()->SetEncoderToPacketizerFrameTransformer(
      rtc::make_ref_counted<FencedFrames>(fence_, encoder_, true));
  if (audio_transceiver_) {
    audio_transceiver_->sender()->SetEncoderToPacketizerFrameTransformer(
        rtc::make_ref_counted<FencedFrames>(fence_, encoder_, false));
  }
  apply_encoding_policy();
  ::webrtc::BitrateSettings bitrate;
  bitrate.start_bitrate_bps = encoding_policy(media).start_bitrate_bps;
  if (!connection_->SetBitrate(bitrate).ok()) refuse("RTC_MEDIA_POLICY");
  media_prepared_ = true;
}

// The sender has no encodings until its first negotiation: the fence
// applies the limits again once they exist.
void Peer::apply_encoding_policy() {
  Media media;
  {
    std::lock_guard lock(encoder_->mutex);
    media = encoder_->media;
  }
  const auto policy = encoding_policy(media);
  auto parameters = video_transceiver_->sender()->GetParameters();
  parameters.degradation_preference = ::webrtc::DegradationPreference::MAINTAIN_RESOLUTION;
  for (auto& encoding : parameters.encodings) {
    encoding.max_bitrate_bps = policy.max_bitrate_bps;
    encoding.min_bitrate_bps = policy.min_bitrate_bps;
    encoding.max_framerate = policy.max_framerate;
  }
  if (!video_transceiver_->sender()->SetParameters(parameters).ok()) refuse("RTC_MEDIA_POLICY");
}

void Peer::fence_codecs() {
  if (!video_transceiver_ || (audio_transceiver_ != nullptr) == settings_.is_sign_in) refuse("RTC_MEDIA_TRANSCEIVER");
  const auto wanted = settings_.is_host ? Direction::kSendOnly : Direction::kRecvOnly;
  const auto settled = [&](const ::webrtc::RtpTransceiverInterface& transceiver,
                           const rtc::scoped_refptr<::webrtc::MediaStreamTrackInterface>& local) {
    return transceiver.mid() && transceiver.current_direction() == wanted &&
           (!settings_.is_host || transceiver.sender()->track() == local);
  };
  if (connection_->signaling_state() != ::webrtc::PeerConnectionInterface::kStable ||
      !settled(*video_transceiver_, local_video_track_) ||
      (audio_transceiver_ && (!settled(*audio_transceiver_, local_audio_track_) ||
                              audio_transceiver_->mid() == video_transceiver_->mid()))) {
    refuse("RTC_MEDIA_DIRECTION");
  }
  const auto negotiated = [this](const ::webrtc::RtpTransceiverInterface& transceiver) {
    return settings_.is_host ? transceiver.sender()->GetParameters() : transceiver.receiver()->GetParameters();
  };
  if (settings_.is_host) apply_encoding_policy();
  fence_->clear_codecs();
  fence_->codecs(fence_list(negotiated(*video_transceiver_)), true);
  if (audio_transceiver_) fence_->codecs(fence_list(negotiated(*audio_transceiver_)), false);
}

}  // namespace zyl::internet::webrtc
