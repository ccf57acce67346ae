/*
 * Puts a thin layer between the stack and the call it creates. The factory wraps each call it
 * makes, and the wrapped call wraps each video send stream in turn. The stack holds the wrapper's
 * pointer and hands it back later, and requests made on it are forwarded to the inner object. Two
 * paths do more than forward: a statistics request on a send stream copies its frame counters into
 * the shared table, and creating a video receive stream clears its sync group. Table and backlog
 * are held by shared pointer, so they can outlive a call.
 */
#include "webrtc-peer/counted_call.hpp"

#include <map>
#include <utility>
#include <vector>

#include "call/call.h"

namespace zyl::internet::webrtc {
namespace {

using ::webrtc::VideoSendStream;

// Wraps one send stream without owning it: the inner stream belongs to the call that created it.
// CountingCall asks that call to destroy the stream and then deletes this wrapper.
class CountedSendStream final : public VideoSendStream {
 public:
  CountedSendStream(VideoSendStream* stream, std::vector<std::uint32_t> ssrcs,
                    std::shared_ptr<FrameCounterTable> table)
      : stream_(stream), ssrcs_(std::move(ssrcs)), table_(std::move(table)) {}
  // Tells the table that the stream's SSRCs are done with. On the usual path the inner stream has
  // already been destroyed by now, so this must not touch stream_.
  ~CountedSendStream() override { table_->forget(ssrcs_); }

  // Needed for destruction: the inner call knows only the pointer it created, not the wrapper's.
  VideoSendStream* stream() const { return stream_; }

  void UpdateActiveSimulcastLayers(std::vector<bool> active_layers) override {
    stream_->UpdateActiveSimulcastLayers(std::move(active_layers));
  }
  void Start() override { stream_->Start(); }
  void Stop() override { stream_->Stop(); }
  bool started() override { return stream_->started(); }
  void AddAdaptationResource(rtc::scoped_refptr<::webrtc::Resource> resource) override {
    stream_->AddAdaptationResource(std::move(resource));
  }
  std::vector<rtc::scoped_refptr<::webrtc::Resource>> GetAdaptationResources() override {
    return stream_->GetAdaptationResources();
  }
  void SetSource(rtc::VideoSourceInterface<::webrtc::VideoFrame>* source,
                 const ::webrtc::DegradationPreference& degradation_preference) override {
    stream_->SetSource(source, degradation_preference);
  }
  void ReconfigureVideoEncoder(::webrtc::VideoEncoderConfig config) override {
    stream_->ReconfigureVideoEncoder(std::move(config));
  }
  Stats GetStats() override {
    Stats stats = stream_->GetStats();
    // The values are positional, so their order has to match what update() takes. The stack gets
    // back the same statistics that were just read, so its report does not change.
    table_->update(ssrcs_, {stats.frames, stats.frames_dropped_by_capturer, stats.frames_dropped_by_encoder_queue,
                            stats.frames_dropped_by_rate_limiter, stats.frames_dropped_by_congestion_window});
    return stats;
  }

 private:
  VideoSendStream* const stream_;
  const std::vector<std::uint32_t> ssrcs_;
  const std::shared_ptr<FrameCounterTable> table_;
};

// Owns the real call and the wrappers around its video send streams. Audio, receive and FlexFEC
// streams are not wrapped, so their pointers go to and from the inner call as they are.
class CountingCall final : public ::webrtc::Call {
 public:
  CountingCall(std::unique_ptr<::webrtc::Call> call, std::shared_ptr<FrameCounterTable> table,
               std::shared_ptr<PacerBacklog> backlog)
      : call_(std::move(call)), table_(std::move(table)), backlog_(std::move(backlog)) {
    // Reads call_ and not the parameter `call`, which is empty after the move in the initializer
    // list.
    backlog_->attach(call_->GetTransportControllerSend());
  }
  // The body of a destructor runs before the members are destroyed, so the backlog lets go of the
  // transport while call_ still exists.
  ~CountingCall() override { backlog_->detach(); }

  ::webrtc::AudioSendStream* CreateAudioSendStream(const ::webrtc::AudioSendStream::Config& config) override {
    return call_->CreateAudioSendStream(config);
  }
  void DestroyAudioSendStream(::webrtc::AudioSendStream* send_stream) override {
    call_->DestroyAudioSendStream(send_stream);
  }
  ::webrtc::AudioReceiveStreamInterface* CreateAudioReceiveStream(
      const ::webrtc::AudioReceiveStreamInterface::Config& config) override {
    return call_->CreateAudioReceiveStream(config);
  }
  void DestroyAudioReceiveStream(::webrtc::AudioReceiveStreamInterface* receive_stream) override {
    call_->DestroyAudioReceiveStream(receive_stream);
  }

  VideoSendStream* CreateVideoSendStream(VideoSendStream::Config config,
                                         ::webrtc::VideoEncoderConfig encoder_config) override {
    // Copied before config is moved into the inner call; afterwards its SSRC list could no longer
    // be relied on.
    auto ssrcs = config.rtp.ssrcs;
    return counted(call_->CreateVideoSendStream(std::move(config), std::move(encoder_config)), std::move(ssrcs));
  }
  VideoSendStream* CreateVideoSendStream(VideoSendStream::Config config, ::webrtc::VideoEncoderConfig encoder_config,
                                         std::unique_ptr<::webrtc::FecController> fec_controller) override {
    // The same copy before the move. Both overloads end in counted(), so a stream is wrapped
    // whichever one the stack uses.
    auto ssrcs = config.rtp.ssrcs;
    return counted(call_->CreateVideoSendStream(std::move(config), std::move(encoder_config), std::move(fec_controller)),
                   std::move(ssrcs));
  }
  void DestroyVideoSendStream(VideoSendStream* send_stream) override {
    const auto found = streams_.find(send_stream);
    // A pointer that is not one of the wrappers handed out goes to the inner call as it came.
    if (found == streams_.end()) return call_->DestroyVideoSendStream(send_stream);
    // The order matters: the wrapper still has to supply the inner pointer here. Erasing the entry
    // then deletes the wrapper, after which send_stream no longer points to anything.
    call_->DestroyVideoSendStream(found->second->stream());
    streams_.erase(found);
  }

  ::webrtc::VideoReceiveStreamInterface* CreateVideoReceiveStream(
      ::webrtc::VideoReceiveStreamInterface::Config configuration) override {
    // Pictures are shown as soon as they are decoded: kept in step with the
    // audio, they would wait as long as its jitter buffer holds the sound,
    // which after a stretch of loss is hundreds of milliseconds for seconds.
    configuration.sync_group.clear();
    return call_->CreateVideoReceiveStream(std::move(configuration));
  }
  void DestroyVideoReceiveStream(::webrtc::VideoReceiveStreamInterface* receive_stream) override {
    call_->DestroyVideoReceiveStream(receive_stream);
  }
  ::webrtc::FlexfecReceiveStream* CreateFlexfecReceiveStream(
      const ::webrtc::FlexfecReceiveStream::Config config) override {
    return call_->CreateFlexfecReceiveStream(config);
  }
  void DestroyFlexfecReceiveStream(::webrtc::FlexfecReceiveStream* receive_stream) override {
    call_->DestroyFlexfecReceiveStream(receive_stream);
  }

  void AddAdaptationResource(rtc::scoped_refptr<::webrtc::Resource> resource) override {
    call_->AddAdaptationResource(std::move(resource));
  }
  ::webrtc::PacketReceiver* Receiver() override { return call_->Receiver(); }
  ::webrtc::RtpTransportControllerSendInterface* GetTransportControllerSend() override {
    return call_->GetTransportControllerSend();
  }
  // Statistics of the call as a whole, passed on uncounted; the table is filled from
  // CountedSendStream::GetStats.
  Stats GetStats() const override { return call_->GetStats(); }
  void SignalChannelNetworkState(::webrtc::MediaType media, ::webrtc::NetworkState state) override {
    call_->SignalChannelNetworkState(media, state);
  }
  void OnAudioTransportOverheadChanged(int transport_overhead_per_packet) override {
    call_->OnAudioTransportOverheadChanged(transport_overhead_per_packet);
  }
  void OnLocalSsrcUpdated(::webrtc::AudioReceiveStreamInterface& stream, uint32_t local_ssrc) override {
    call_->OnLocalSsrcUpdated(stream, local_ssrc);
  }
  void OnLocalSsrcUpdated(::webrtc::VideoReceiveStreamInterface& stream, uint32_t local_ssrc) override {
    call_->OnLocalSsrcUpdated(stream, local_ssrc);
  }
  void OnLocalSsrcUpdated(::webrtc::FlexfecReceiveStream& stream, uint32_t local_ssrc) override {
    call_->OnLocalSsrcUpdated(stream, local_ssrc);
  }
  void OnUpdateSyncGroup(::webrtc::AudioReceiveStreamInterface& stream, absl::string_view sync_group) override {
    call_->OnUpdateSyncGroup(stream, sync_group);
  }
  void OnSentPacket(const rtc::SentPacket& sent_packet) override { call_->OnSentPacket(sent_packet); }
  void SetClientBitratePreferences(const ::webrtc::BitrateSettings& preferences) override {
    call_->SetClientBitratePreferences(preferences);
  }
  const ::webrtc::FieldTrialsView& trials() const override { return call_->trials(); }
  ::webrtc::TaskQueueBase* network_thread() const override { return call_->network_thread(); }
  ::webrtc::TaskQueueBase* worker_thread() const override { return call_->worker_thread(); }

 private:
  VideoSendStream* counted(VideoSendStream* stream, std::vector<std::uint32_t> ssrcs) {
    // A creation that failed stays null for the stack and leaves no entry in the map.
    if (stream == nullptr) return nullptr;
    auto wrapped = std::make_unique<CountedSendStream>(stream, std::move(ssrcs), table_);
    // Taken before the move below, which leaves `wrapped` empty. The same address is both the map
    // key and the pointer the stack holds, which is how DestroyVideoSendStream finds the wrapper
    // again.
    VideoSendStream* handed = wrapped.get();
    streams_.emplace(handed, std::move(wrapped));
    return handed;
  }

  // Declared first and therefore destroyed last, after the wrappers in streams_ that point to
  // streams created by this call.
  const std::unique_ptr<::webrtc::Call> call_;
  const std::shared_ptr<FrameCounterTable> table_;
  const std::shared_ptr<PacerBacklog> backlog_;
  // The wrappers handed out, until the stack destroys them (the stack
  // creates and destroys send streams on its worker thread only).
  std::map<VideoSendStream*, std::unique_ptr<CountedSendStream>> streams_;
};

class CountingCallFactory final : public ::webrtc::CallFactoryInterface {
 public:
  CountingCallFactory(std::shared_ptr<FrameCounterTable> table, std::shared_ptr<PacerBacklog> backlog)
      : factory_(::webrtc::CreateCallFactory()), table_(std::move(table)), backlog_(std::move(backlog)) {}

  ::webrtc::Call* CreateCall(const ::webrtc::CallConfig& config) override {
    // The factory returns a raw pointer that the caller owns. Holding it at once means it is freed
    // if creating the wrapper throws.
    std::unique_ptr<::webrtc::Call> call(factory_->CreateCall(config));
    // Has to be checked here, because the CountingCall constructor uses the call straight away to
    // attach the backlog.
    if (!call) return nullptr;
    // The stack takes ownership of the call it is handed.
    return std::make_unique<CountingCall>(std::move(call), table_, backlog_).release();
  }

 private:
  const std::unique_ptr<::webrtc::CallFactoryInterface> factory_;
  const std::shared_ptr<FrameCounterTable> table_;
  const std::shared_ptr<PacerBacklog> backlog_;
};

}  // namespace

// The way in from outside: the classes above are in the unnamed namespace, so a caller sees only
// the stack's factory interface.
std::unique_ptr<::webrtc::CallFactoryInterface> counting_call_factory(std::shared_ptr<FrameCounterTable> table,
                                                                      std::shared_ptr<PacerBacklog> backlog) {
  return std::make_unique<CountingCallFactory>(std::move(table), std::move(backlog));
}

}  // namespace zyl::internet::webrtc
