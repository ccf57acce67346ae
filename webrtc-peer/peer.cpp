/*
 * Carries a peer from construction to teardown. The constructor only reads settings; initialize()
 * then starts the two threads, builds the connection on the signaling thread and queues the first
 * tick. From there control reaches the session through post() and through a repeating tick that
 * re-checks deadline, permission and channels. Errors thrown in either end in finish(), which
 * reports the close and closes the stack's objects but keeps them; shutdown() later releases them
 * and joins the threads. The atomic flags closed_, native_active_ and effects_active_ let gates on
 * other threads see a change before the signaling thread gets to it.
 */
#include "webrtc-peer/peer.hpp"

#include <exception>
#include <stdexcept>

#include "api/units/time_delta.h"
#include "rtc_base/logging.h"
#include "rtc_base/ssl_adapter.h"
#include "webrtc-peer/channel_names.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

constexpr auto kTickInterval = ::webrtc::TimeDelta::Millis(10);

// Once per process; a failure leaves it to the next creation to try again.
void initialize_stack() {
  static std::mutex mutex;
  static bool done = false;
  // Held across the whole setup, so a second peer created meanwhile waits until SSL is ready.
  std::lock_guard lock(mutex);
  if (done) return;
  rtc::LogMessage::LogToDebug(rtc::LS_NONE);
  if (!rtc::InitializeSSL()) refuse("RTC_CRYPTO_INIT");
  done = true;
}

// The returned gate answers false once the peer is gone. It holds the peer weakly because the peer
// itself owns the bridges and the fence that store it; a strong pointer would form a cycle.
Gate weak_gate(std::weak_ptr<Peer> peer, bool (Peer::*gate)() const) {
  return [peer = std::move(peer), gate] {
    const auto strong = peer.lock();
    return strong && ((*strong).*gate)();
  };
}

}  // namespace

Peer::Peer(Json document, const zyl_webrtc_callbacks& callbacks, const zyl_webrtc_video_backend& video,
           const zyl_webrtc_decoder_backend& decoder, std::uintptr_t handle)
    : document_(std::move(document)),
      callbacks_(callbacks),
      handle_(handle),
      encoder_(std::make_shared<EncoderBridge>()),
      decoder_(std::make_shared<DecoderBridge>()) {
  const bool required = callbacks_.permitted != nullptr && callbacks_.verify_binding != nullptr &&
                        callbacks_.event != nullptr && callbacks_.stream != nullptr;
  // Read before the document is parsed, so parsing counts against the session: with 5000 ms
  // remaining and 20 ms of parsing, 4980 ms are left.
  const auto created = Clock::now();
  settings_ = read_peer_document(document_, required);
  deadline_ = created + settings_.remaining;
  fence_ = std::make_shared<MediaFence>(!settings_.is_sign_in);
  auto* context = reinterpret_cast<void*>(handle_);
  encoder_->context = context;
  encoder_->hooks = video;
  decoder_->context = context;
  decoder_->hooks = decoder;
  encoder_->media = settings_.media;
  decoder_->media = settings_.media;
  next_statistics_ = created;
  if (settings_.local) {
    local_addresses_ = document_.at("local_addresses").get<std::vector<std::string>>();
    peer_addresses_ = document_.at("peer_addresses").get<std::vector<std::string>>();
  }
}

Peer::~Peer() { shutdown(); }

void Peer::initialize() {
  initialize_stack();
  network_thread_ = rtc::Thread::CreateWithSocketServer();
  if (!network_thread_ || !network_thread_->Start()) refuse("RTC_THREADS");
  signaling_thread_ = rtc::Thread::Create();
  if (!signaling_thread_ || !signaling_thread_->Start()) {
    signaling_thread_.reset();
    refuse("RTC_THREADS");
  }
  // Until this is set, shutdown() skips the teardown and has at most the network thread to stop.
  threads_started_ = true;

  // These gates cannot be made in the constructor: weak() yields an empty pointer until a
  // shared_ptr owns the peer.
  encoder_->effects = decoder_->effects = fence_->effects = weak_gate(weak(), &Peer::effects_allowed);
  encoder_->native = decoder_->native = weak_gate(weak(), &Peer::native_allowed);
  fence_->key_frame_refused = [encoder = std::weak_ptr<EncoderBridge>(encoder_)] {
    if (const auto strong = encoder.lock()) strong->key_frame_requested = true;
  };
  fence_->boundary = [peer = weak()](const MediaFence::Boundary& boundary) {
    if (const auto strong = peer.lock()) {
      strong->post("media_boundary", [boundary](Peer& peer) { peer.relay_boundary(boundary); }, 0);
    }
  };
  // Carries a build error across threads, so that it reaches the caller of initialize() instead of
  // escaping on the signaling thread.
  std::exception_ptr failure;
  signaling_thread_->BlockingCall([&] {
    try {
      build_connection();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  tasks_.open();
  post("coordinator", [](Peer& peer) { peer.tick(); }, 0);
}

// True means queued, not done. A task that throws closes the session under its own name: a failing
// "stats" gives the reason RTC_OPERATION_FAILED with the operation "stats".
bool Peer::post(const char* name, Work work, std::uint64_t bytes) {
  if (closed_) return false;
  return tasks_.admit(bytes, [&] {
    signaling_thread_->PostTask([peer = weak(), name = std::string(name), bytes, work = std::move(work)] {
      const auto strong = peer.lock();
      if (!strong) return;
      // Settled before the closed check, so a task dropped because of the close still gives its
      // bytes back.
      strong->tasks_.settle(bytes);
      if (strong->closed_) return;
      try {
        work(*strong);
      } catch (...) {
        strong->finish("RTC_OPERATION_FAILED", name);
      }
    });
  });
}

void Peer::cancel() {
  // Cleared on the caller's thread, so the gates refuse at once, even while the queued finish()
  // waits behind other tasks.
  effects_active_ = false;
  native_active_ = false;
  tasks_.admit_unbounded([&] {
    signaling_thread_->PostTask([peer = weak()] {
      if (const auto strong = peer.lock()) strong->finish("LOCAL_CANCELLED");
    });
  });
}

bool Peer::on_own_thread() const {
  return (signaling_thread_ && signaling_thread_->IsCurrent()) || (network_thread_ && network_thread_->IsCurrent());
}

void Peer::shutdown() {
  effects_active_ = false;
  native_active_ = false;
  {
    std::lock_guard lock(close_mutex_);
    // From here a later finish() returns before emitting, and tasks still queued drop out without
    // running their work.
    closed_ = true;
  }
  tasks_.close();
  if (threads_started_) {
    // Waits for the signaling thread, which must still be able to call into the network thread
    // during teardown; hence the network thread stops last.
    signaling_thread_->BlockingCall([this] { teardown(); });
    signaling_thread_->Stop();
    threads_started_ = false;
    network_thread_->Stop();
    signaling_thread_.reset();
    network_thread_.reset();
  } else if (network_thread_) {
    network_thread_->Stop();
    network_thread_.reset();
  }
}

void Peer::teardown() {
  network_thread_->BlockingCall([this] {
    if (watched_dtls_) watched_dtls_->UnregisterObserver();
    watched_dtls_ = nullptr;
  });
  // The track holds a plain pointer to this peer, so it has to be detached before the peer can go
  // away.
  if (remote_video_track_) remote_video_track_->RemoveSink(this);
  if (local_video_track_) local_video_track_->set_enabled(false);
  if (local_audio_track_) local_audio_track_->set_enabled(false);
  if (connection_) connection_->Close();
  for (auto& [id, channel] : channels_) {
    channel->closed = true;
    channel->writable = false;
    channel->stack->UnregisterObserver();
  }
  {
    // Application threads look channels up in the write index, so it is emptied under their mutex.
    std::lock_guard lock(write_mutex_);
    write_index_.clear();
    channels_.clear();
  }
  remote_video_track_ = nullptr;
  local_video_track_ = nullptr;
  local_audio_track_ = nullptr;
  {
    std::lock_guard lock(media_mutex_);
    video_source_ = nullptr;
  }
  video_transceiver_ = nullptr;
  audio_transceiver_ = nullptr;
  connection_ = nullptr;
  factory_ = nullptr;
  if (audio_device_) {
    audio_device_->Terminate();
    std::lock_guard lock(media_mutex_);
    audio_device_ = nullptr;
  }
}

bool Peer::permitted() const { return callbacks_.permitted(callbacks_.owner) == 1; }

// A sign-in session is bound by the deadline for its whole life, another session only until its
// media is established. The exact deadline instant already counts as expired.
bool Peer::deadline_holds(Clock::time_point now) const {
  if (media_established_ && !settings_.is_sign_in) return true;
  return now < deadline_;
}

bool Peer::native_allowed() const {
  // The application's callback comes last, so it is not asked once a flag or the deadline has
  // settled the answer.
  return !closed_ && native_active_ && deadline_holds(now()) && permitted();
}

bool Peer::effects_allowed() const { return effects_active_ && native_allowed(); }

void Peer::tick() {
  if (closed_) return;
  const auto now = this->now();
  // Comes before the permission test because native_allowed() also fails past the deadline, which
  // would start a drain instead of reporting the expiry.
  if (!deadline_holds(now)) {
    finish("PILOT_EXPIRED");
    return;
  }
  if (native_active_ && !native_allowed()) drain_native();
  if (drained_ && now >= drain_deadline_) {
    finish("NATIVE_PERMISSION_ENDED");
    return;
  }
  recovery_step();
  if (closed_) return;
  // The loop runs over copied ids, so it stays valid even if a channel leaves the table on the
  // way.
  std::vector<std::string> ids;
  ids.reserve(channels_.size());
  for (const auto& [id, channel] : channels_) ids.push_back(id);
  for (const auto& id : ids) {
    if (closed_) return;
    channel_state(id);
  }
  maybe_recovered();
  if (closed_) return;
  request_statistics(now);
  if (settings_.is_host) encoder_->pacer_backlog_ms = pacer_backlog_->now().count();
  arm_tick();
}

void Peer::arm_tick() {
  // Bypasses post(), so ticks use no task budget but need their own lock and catch. The interval
  // starts when a tick ends: a 3 ms tick gives a period of about 13 ms.
  signaling_thread_->PostDelayedTask(
      [peer = weak()] {
        const auto strong = peer.lock();
        if (!strong) return;
        try {
          strong->tick();
        } catch (...) {
          strong->finish("RTC_COORDINATOR_FAILED");
        }
      },
      kTickInterval);
}

void Peer::emit(const Json& event) {
  const auto text = event_text(event, settings_.local);
  // The text is a local, so the pointer given to the application is good only during the call.
  callbacks_.event(callbacks_.owner, text.data(), static_cast<std::uint32_t>(text.size()));
}

void Peer::finish(const std::string& code, const std::optional<std::string>& operation) {
  effects_active_ = false;
  native_active_ = false;
  // The first caller wins; later reasons are discarded. Setting the flag before emitting also
  // makes post() refuse work from within the event callback.
  if (closed_.exchange(true)) return;
  Json event = {{"event", "closed"}, {"reason", code}};
  if (operation) event["operation"] = *operation;
  try {
    emit(event);
  } catch (...) {
    // A close event always fits; nothing else can fail here.
  }
  for (auto& [id, channel] : channels_) {
    channel->closed = true;
    channel->writable = false;
    channel->stack->Close();
  }
  if (connection_) connection_->Close();
}

void Peer::OnSignalingChange(::webrtc::PeerConnectionInterface::SignalingState) {}

void Peer::OnIceGatheringChange(::webrtc::PeerConnectionInterface::IceGatheringState) {}

}  // namespace zyl::internet::webrtc
