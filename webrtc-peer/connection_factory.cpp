// The connection build: audio device, codec factories, the peer connection
// factory on the peer's own threads and the connection itself.
#include <memory>
#include <stdexcept>
#include <string>

#include "api/audio_codecs/audio_decoder_factory_template.h"
#include "api/audio_codecs/audio_encoder_factory_template.h"
#include "api/audio_codecs/opus/audio_decoder_opus.h"
#include "api/audio_codecs/opus/audio_encoder_opus.h"
#include "api/rtc_event_log/rtc_event_log_factory.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "api/transport/field_trial_based_config.h"
#include "media/engine/webrtc_media_engine.h"
#include "webrtc-peer/authorized_transport.hpp"
#include "webrtc-peer/counted_call.hpp"
#include "webrtc-peer/media_policy.hpp"
#include "webrtc-peer/peer.hpp"
#include "webrtc-peer/stereo_audio_factories.hpp"
#include "webrtc-peer/video_factories.hpp"

namespace zyl::internet::webrtc {
namespace {

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

// The process's field trials with the session's own over them: the rates
// the connection's estimate starts from and stays within (it starts before
// any media is bound, so a rate set later cannot move where it began), the
// pacer's burst, and pictures shown as soon as they are decoded (zero
// playout delay), whatever the sender's playout-delay extension says.
class SessionTrials final : public ::webrtc::FieldTrialsView {
 public:
  explicit SessionTrials(const EncodingPolicy& policy)
      : rates_("min:" + kilobits(policy.min_bitrate_bps) + ",start:" + kilobits(policy.start_bitrate_bps) +
               ",max:" + kilobits(policy.max_bitrate_bps)) {}

  std::string Lookup(absl::string_view key) const override {
    if (key == "WebRTC-PcFactoryDefaultBitrates") return rates_;
    if (key == "WebRTC-BurstyPacer") return "burst:" + std::to_string(kPacingBurst.count()) + "ms";
    if (key == "WebRTC-ForcePlayoutDelay") return "min_ms:0,max_ms:0";
    return process_.Lookup(key);
  }

 private:
  static std::string kilobits(int bits_per_second) { return std::to_string(bits_per_second / 1000) + "kbps"; }

  const std::string rates_;
  ::webrtc::FieldTrialBasedConfig process_;
};

std::vector<::webrtc::SdpVideoFormat> sdp_formats(const std::vector<VideoFormat>& formats) {
  std::vector<::webrtc::SdpVideoFormat> sdp;
  for (const auto& format : formats) sdp.emplace_back(format.name, format.parameters);
  return sdp;
}

}  // namespace

void Peer::build_connection() {
  const auto formats = sdp_formats(video_formats(document_));

  const auto callbacks = callbacks_;
  PcmAudio::OutputHook output;
  if (!settings_.is_host) {
    output = [peer = weak()](const std::int16_t* pcm, std::uint32_t frames, std::int64_t elapsed_ms) {
      if (const auto strong = peer.lock()) strong->play(pcm, frames, elapsed_ms);
    };
  }
  audio_device_ = rtc::make_ref_counted<PcmAudio>(
      settings_.is_host,
      [peer = weak()] {
        const auto strong = peer.lock();
        return strong && strong->native_allowed();
      },
      [callbacks]() -> std::uint16_t {
        return callbacks.playout_delay_ms ? callbacks.playout_delay_ms(callbacks.owner) : 0;
      },
      std::move(output));

  ::webrtc::PeerConnectionFactoryDependencies dependencies;
  dependencies.network_thread = network_thread_.get();
  dependencies.worker_thread = signaling_thread_.get();
  dependencies.signaling_thread = signaling_thread_.get();
  dependencies.task_queue_factory = ::webrtc::CreateDefaultTaskQueueFactory();
  dependencies.call_factory = counting_call_factory(frame_counters_, pacer_backlog_);
  dependencies.event_log_factory =
      std::make_unique<::webrtc::RtcEventLogFactory>(dependencies.task_queue_factory.get());
  dependencies.trials = std::make_unique<SessionTrials>(encoding_policy(settings_.media));
  cricket::MediaEngineDependencies media;
  media.task_queue_factory = dependencies.task_queue_factory.get();
  media.adm = audio_device_;
  // The packaged stack's built-in audio factories leave Opus out; the
  // session uses Opus alone, so the factories are built over it directly.
  media.audio_encoder_factory = rtc::make_ref_counted<StereoAudioEncoderFactory>(
      ::webrtc::CreateAudioEncoderFactory<::webrtc::AudioEncoderOpus>());
  media.audio_decoder_factory = rtc::make_ref_counted<StereoAudioDecoderFactory>(
      ::webrtc::CreateAudioDecoderFactory<::webrtc::AudioDecoderOpus>());
  media.video_encoder_factory =
      std::make_unique<HardwareEncoderFactory>(encoder_, formats, /*makes_codecs=*/settings_.is_host);
  media.video_decoder_factory =
      std::make_unique<HardwareDecoderFactory>(decoder_, formats, /*makes_codecs=*/!settings_.is_host);
  media.trials = dependencies.trials.get();
  dependencies.media_engine = cricket::CreateMediaEngine(std::move(media));
  factory_ = ::webrtc::CreateModularPeerConnectionFactory(std::move(dependencies));
  if (!factory_) refuse("RTC_FACTORY");
  if (settings_.local) {
    // Local sessions may list a loopback address; the stack skips loopback
    // adapters unless told otherwise.
    ::webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_ignore_mask = 0;
    factory_->SetOptions(options);
  }

  ::webrtc::PeerConnectionInterface::RTCConfiguration configuration;
  configuration.sdp_semantics = ::webrtc::SdpSemantics::kUnifiedPlan;
  configuration.bundle_policy = ::webrtc::PeerConnectionInterface::kBundlePolicyMaxBundle;
  configuration.type = relay_only(document_) ? ::webrtc::PeerConnectionInterface::kRelay
                                             : ::webrtc::PeerConnectionInterface::kAll;
  // Pictures go to the application as soon as they are decoded: the
  // stack's render queue would hold each until its render time.
  configuration.set_prerenderer_smoothing(false);
  if (settings_.local) {
    configuration.tcp_candidate_policy = ::webrtc::PeerConnectionInterface::kTcpCandidatePolicyDisabled;
  }
  for (auto& server : ice_servers(document_)) {
    ::webrtc::PeerConnectionInterface::IceServer ice;
    ice.urls = std::move(server.urls);
    ice.username = std::move(server.username);
    ice.password = std::move(server.credential);
    configuration.servers.push_back(std::move(ice));
  }

  ::webrtc::PeerConnectionDependencies connection_dependencies(this);
  connection_dependencies.ice_transport_factory = std::make_unique<AuthorizedTransportFactory>(
      [peer = weak()](const std::uint8_t* data, std::size_t size, bool outgoing) {
        const auto strong = peer.lock();
        return strong && strong->carry(data, size, outgoing);
      });
  auto connection = factory_->CreatePeerConnectionOrError(configuration, std::move(connection_dependencies));
  if (!connection.ok()) refuse("RTC_PEER_CONNECTION");
  connection_ = connection.MoveValue();

  if (!settings_.is_host) open("bootstrap", settings_.attempt_id);
}

}  // namespace zyl::internet::webrtc
