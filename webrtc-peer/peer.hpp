#pragma once
// One peer: one WebRTC peer connection for one streaming session, with its
// own network and signaling threads. Every state change runs as a task on
// the signaling thread; work from outside enters only through post(), whose
// queue is bounded (TaskBudget). Events reach the host on the signaling
// thread, one at a time, in order; "closed" is the last and comes once.
//
// Owned by the handle registry through shared_ptr; tasks, timers and gates
// hold it weakly. shutdown() must not run on the peer's own threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/candidate.h"
#include "api/dtls_transport_interface.h"
#include "api/jsep.h"
#include "api/peer_connection_interface.h"
#include "api/rtc_error.h"
#include "api/media_stream_interface.h"
#include "api/rtp_transceiver_interface.h"
#include "api/scoped_refptr.h"
#include "api/stats/rtc_stats_report.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "rtc_base/thread.h"
#include "platform/json.hpp"
#include "webrtc-peer/binding_state.hpp"
#include "webrtc-peer/channel.hpp"
#include "webrtc-peer/dtls_watch.hpp"
#include "webrtc-peer/frame_counters.hpp"
#include "webrtc-peer/pacer_backlog.hpp"
#include "webrtc-peer/media_bridges.hpp"
#include "webrtc-peer/media_fence.hpp"
#include "webrtc-peer/native_video.hpp"
#include "webrtc-peer/pcm_audio.hpp"
#include "webrtc-peer/peer_document.hpp"
#include "webrtc-peer/task_budget.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc {

class Peer final : public ::webrtc::PeerConnectionObserver,
                   public rtc::VideoSinkInterface<::webrtc::VideoFrame>,
                   public std::enable_shared_from_this<Peer> {
 public:
  using Clock = std::chrono::steady_clock;
  using Work = std::function<void(Peer&)>;

  // Checks the document (read_peer_document); throws its codes.
  Peer(platform::Json document, const zyl_webrtc_callbacks& callbacks, const zyl_webrtc_video_backend& video,
       const zyl_webrtc_decoder_backend& decoder, std::uintptr_t handle);
  ~Peer() override;

  // Threads, factory and connection, then the first tick. Caller's thread;
  // throws "RTC_CRYPTO_INIT", "RTC_THREADS" or a code of the build.
  void initialize();

  // Queues `work` as the task `name` charging `bytes`; false when refused.
  bool post(const char* name, Work work, std::uint64_t bytes);
  // Withdraws permission at once; "LOCAL_CANCELLED" follows on the thread.
  void cancel();
  // Stops and joins both threads after tearing the connection down. Any
  // thread but the peer's own; repeating it does nothing.
  void shutdown();
  // True on the peer's signaling or network thread.
  bool on_own_thread() const;

  bool native_allowed() const;
  // Whether one datagram of the session's transport may pass (any thread).
  bool carry(const std::uint8_t* data, std::size_t size, bool outgoing) const;
  bool effects_allowed() const;
  bool closed() const { return closed_; }
  bool is_host() const { return settings_.is_host; }
  bool local() const { return settings_.local; }

  // The native permission binding (signaling thread): checks it, applies it
  // all or nothing and starts the bootstrap exchange. Refusals throw their
  // code; the task then closes the session.
  void bind(const std::string& text);
  // An input the host application handled, for the statistics' input-to-frame
  // correlation; false unless this host's effects are allowed.
  bool note_input(std::uint64_t sequence, std::uint32_t media_epoch);

  // Data channels (signaling thread). Refusals throw their code; the task
  // then closes the session.
  void open(const std::string& kind, const std::string& stream_id);
  // Takes a channel this side opened (`local`) or the other side did.
  void attach(const rtc::scoped_refptr<::webrtc::DataChannelInterface>& channel, bool local);
  // Re-evaluates one channel, with the stack's new state when one came.
  void channel_state(const std::string& stream_id,
                     std::optional<::webrtc::DataChannelInterface::DataState> state = std::nullopt);
  void channel_flush(const std::string& stream_id);
  void channel_message(const std::string& stream_id, const rtc::CopyOnWriteBuffer& bytes);
  void close_stream(const std::string& stream_id);
  // A message from the stack's thread: queued as "channel_message" within
  // the task budget; beyond it the session is cancelled.
  void receive(const std::string& stream_id, const ::webrtc::DataBuffer& buffer);

  // Negotiation (signaling thread). The player offers, the host answers;
  // every negotiation has an epoch and stale or out-of-turn descriptions are
  // refused. Refusals throw their code; the task then closes the session.
  void offer(bool restart);
  void description(const std::string& type, const std::string& sdp, int epoch);
  void created(std::unique_ptr<::webrtc::SessionDescriptionInterface> description, int epoch);
  void local_set(const ::webrtc::RTCError& error, int epoch);
  void remote_set(const ::webrtc::RTCError& error, bool was_offer, int epoch);
  // Turns bound media on once every gate holds; otherwise does nothing.
  void media_ready();
  void track(const rtc::scoped_refptr<::webrtc::RtpTransceiverInterface>& transceiver);

  // Candidates (signaling thread).
  void candidate(const std::string& mid, int mline, const std::string& candidate, int epoch);
  void add_local_candidate(platform::Json entry);
  void publish_candidates();
  // Whether a candidate may be used on this connection; `local` for this
  // peer's own.
  bool local_candidate(const cricket::Candidate& candidate, bool local) const;

  // Ends the session with "DTLS_FAILED" once the DTLS transport under the
  // data channels has failed; reads its state on the network thread.
  void check_dtls();
  void finish(const std::string& code, const std::optional<std::string>& operation = std::nullopt);

  // Synchronous writes from application threads: 1 queued, 0 not now,
  // -1 refused. Nothing refused is kept.
  std::int32_t write(const std::string& stream_id, const void* bytes, std::uint32_t length);
  std::int32_t input(const void* bytes, std::uint32_t length);

  // Media hand-offs from application threads; each answers 1 when taken,
  // else 0 (audio also -1 when the stack refused the block).
  std::int32_t video(const zyl_webrtc_frame& frame);                // host, capture thread
  std::int32_t audio(const std::int16_t* pcm, std::uint32_t frames, std::int64_t capture_us);  // host
  std::int32_t encoded_frame(const zyl_webrtc_encoded& unit);        // host
  std::int32_t drop_encoded(std::uint32_t media_epoch);             // host
  std::int32_t decoded_frame(const zyl_webrtc_frame& frame);         // player
  // A played 10 ms block for the application (the audio device's thread).
  void play(const std::int16_t* pcm, std::uint32_t frames, std::int64_t elapsed_ms);
  // The stack's statistics report (any thread): queued as the task "stats".
  void statistics_delivered(const rtc::scoped_refptr<const ::webrtc::RTCStatsReport>& report);
  // A decoded picture of the remote video track (the stack's render path).
  void OnFrame(const ::webrtc::VideoFrame& frame) override;

 private:
  // PeerConnectionObserver: the stack's notifications, on the signaling thread.
  void OnSignalingChange(::webrtc::PeerConnectionInterface::SignalingState state) override;
  void OnDataChannel(rtc::scoped_refptr<::webrtc::DataChannelInterface> channel) override;
  void OnIceGatheringChange(::webrtc::PeerConnectionInterface::IceGatheringState state) override;
  void OnIceCandidate(const ::webrtc::IceCandidateInterface* candidate) override;
  void OnTrack(rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> transceiver) override;
  void OnStandardizedIceConnectionChange(::webrtc::PeerConnectionInterface::IceConnectionState state) override;
  void OnConnectionChange(::webrtc::PeerConnectionInterface::PeerConnectionState state) override;

  void ice_state(::webrtc::PeerConnectionInterface::IceConnectionState state);
  void connection_state(::webrtc::PeerConnectionInterface::PeerConnectionState state);
  void dtls_checked(bool failed);
  void watch_dtls();
  bool required_channels_ready() const;

  void build_connection();
  void tick();
  // Statistics: asked of the stack once a second while ICE is connected;
  // its answer becomes the task "stats", whose work is publish_stats over
  // the report's JSON text.
  void request_statistics(Clock::time_point now);
  void publish_stats(const std::string& report, std::int64_t sampled_us);
  void arm_tick();
  void emit(const platform::Json& event);
  void teardown();
  void drain_native();
  void retire_input();
  void maybe_recovered();
  void accept_metadata(Channel& channel, const rtc::CopyOnWriteBuffer& bytes);
  void bootstrap_received(const rtc::CopyOnWriteBuffer& bytes);
  // The bootstrap exchange: "bound" once, then the player's media offer.
  void bootstrap_bound();
  void boundary_message(const platform::Json& message);
  void media_boundary(const MediaFence::Boundary& boundary, bool acknowledgement);
  void bootstrap_message(const platform::Json& message);
  // The player accepts a boundary and acknowledges it.
  void boundary_ready(const MediaFence::Boundary& boundary);
  // The fence's boundary, announced by the host while its epoch is current.
  void relay_boundary(const MediaFence::Boundary& boundary);
  // Media tracks and transceivers for a bound session.
  void prepare_media();
  // Checks the negotiated transceivers and hands their codecs to the fence.
  void fence_codecs();
  // The host video sender's degradation preference and rate limits.
  void apply_encoding_policy();
  // Connection recovery: ICE (or the other peer's pause) reported the
  // connection lost; `failed` for ICE "failed". The tick's recovery step.
  // The recovery actions, a mask of the Recovery flags.
  void connection_lost(bool failed);
  void recovery_step();
  void apply(std::uint32_t flags);
  // now + 8 s, or `deadline` when that comes first and still binds the session.
  Clock::time_point grace_deadline(Clock::time_point now) const;
  bool deadline_holds(Clock::time_point now) const;
  // The steady clock, moved by `skew_` in tests that need deadlines to pass.
  Clock::time_point now() const { return Clock::now() + skew_; }
  bool permitted() const;
  bool kind_allowed(const std::string& kind, bool local) const;
  std::weak_ptr<Peer> weak() { return weak_from_this(); }

  // Tests reach the channel layer of a peer they drive in-process.
  friend class PeerProbe;

  // In the order the session's record lists them.
  const platform::Json document_;
  const zyl_webrtc_callbacks callbacks_;
  const std::uintptr_t handle_;
  PeerDocument settings_;  // is_host, is_sign_in, attempt id, media
  Clock::time_point deadline_;
  Clock::duration skew_{};
  std::atomic<bool> closed_{false};
  std::atomic<bool> native_active_{false};
  std::atomic<bool> effects_active_{false};
  std::atomic<bool> media_established_{false};
  std::unique_ptr<rtc::Thread> network_thread_;
  std::unique_ptr<rtc::Thread> signaling_thread_;
  bool threads_started_ = false;
  TaskBudget tasks_;
  std::mutex close_mutex_;
  std::mutex media_mutex_;
  std::shared_ptr<EncoderBridge> encoder_;
  std::shared_ptr<DecoderBridge> decoder_;
  std::shared_ptr<MediaFence> fence_;
  // The host's video send streams' frame counters, as the stack reports them.
  const std::shared_ptr<FrameCounterTable> frame_counters_ = std::make_shared<FrameCounterTable>();
  const std::shared_ptr<PacerBacklog> pacer_backlog_ = std::make_shared<PacerBacklog>();
  Clock::time_point next_statistics_;
  std::atomic<bool> statistics_in_flight_{false};
  bool ready_sent_ = false;
  std::string route_;  // as last announced

  // Native drain state (signaling thread).
  bool drained_ = false;
  Clock::time_point drain_deadline_;
  std::atomic<bool> input_retired_{false};
  bool input_granted_ = false;  // the binding grants the input scope
  bool recovery_ready_sent_ = false;
  bool recovery_ready_received_ = false;

  // Negotiation state (signaling thread).
  std::int32_t negotiation_epoch_ = 0;
  std::int32_t remote_epoch_ = 0;
  std::int32_t binding_epoch_ = 0;    // set by the binding
  std::int32_t published_epoch_ = 0;  // of the last announced local description
  bool local_pending_ = false;
  bool remote_pending_ = false;
  bool negotiating_ = false;
  rtc::scoped_refptr<::webrtc::VideoTrackInterface> remote_video_track_;
  std::optional<Identity> identity_;  // set by the binding
  std::optional<BindingState> binding_;
  bool media_prepared_ = false;          // set once the media tracks exist
  std::string binding_digest_;           // this side's, set by the binding
  bool bound_announced_ = false;         // this side's "bound" was sent
  bool media_offer_started_ = false;     // the player's offer with media began
  std::optional<MediaFence::Boundary> held_boundary_;  // until effects are on
  std::optional<std::string> confirmed_digest_;  // the other side's
  bool ice_connected_ = false;
  bool dtls_check_pending_ = false;
  std::vector<platform::Json> pending_candidates_;  // local, until announced
  std::vector<platform::Json> queued_candidates_;   // remote, until their description
  std::vector<std::string> local_addresses_;
  std::vector<std::string> peer_addresses_;

  // WebRTC objects, released by the teardown in reverse order of building.
  rtc::scoped_refptr<PcmAudio> audio_device_;
  rtc::scoped_refptr<NativeSource> video_source_;  // host; media mutex
  rtc::scoped_refptr<::webrtc::VideoTrackInterface> local_video_track_;
  rtc::scoped_refptr<::webrtc::AudioTrackInterface> local_audio_track_;
  rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> video_transceiver_;
  rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> audio_transceiver_;
  rtc::scoped_refptr<::webrtc::PeerConnectionFactoryInterface> factory_;
  rtc::scoped_refptr<::webrtc::PeerConnectionInterface> connection_;
  // The channel table (signaling thread) and the write index that writers
  // on application threads use, guarded by write_mutex_.
  std::map<std::string, std::shared_ptr<Channel>> channels_;
  std::mutex write_mutex_;
  std::map<std::string, std::shared_ptr<Channel>> write_index_;
  std::atomic<std::uint64_t> total_queued_{0};
  // Registered on the network thread with the data channels' DTLS transport.
  std::unique_ptr<DtlsWatch> dtls_watch_;
  rtc::scoped_refptr<::webrtc::DtlsTransportInterface> watched_dtls_;  // network thread
};

}  // namespace zyl::internet::webrtc
