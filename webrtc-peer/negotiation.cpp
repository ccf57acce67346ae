// Offers, answers and their epochs: the player offers, the host answers, and
// every description is checked before the stack applies it. The stack's
// observers only post tasks; all state changes here run on the signaling
// thread.
#include <cstdint>
#include <limits>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <string>

#include "api/jsep.h"
#include "api/media_stream_interface.h"
#include "api/set_local_description_observer_interface.h"
#include "api/set_remote_description_observer_interface.h"
#include "smart-bridge/rtc/trickle_sdp.hpp"
#include "webrtc-peer/dtls_identity.hpp"
#include "webrtc-peer/peer.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

// The stack's errors are move-only; tasks carry their type and message.
struct Outcome {
  ::webrtc::RTCErrorType type = ::webrtc::RTCErrorType::NONE;
  // Holds its own copy of the text, because RTCError::message() points into an error that may be
  // gone when the task runs.
  std::string message;

  explicit Outcome(const ::webrtc::RTCError& error) : type(error.type()), message(error.message()) {}
  ::webrtc::RTCError error() const { return ::webrtc::RTCError(type, message); }
};

// Receives the result of CreateOffer or CreateAnswer. It holds the peer weakly, so an unfinished
// request does not keep a peer alive, and it remembers the epoch of the request so that created()
// can tell a late result from a current one.
class Created : public ::webrtc::CreateSessionDescriptionObserver {
 public:
  Created(std::weak_ptr<Peer> peer, int epoch) : peer_(std::move(peer)), epoch_(epoch) {}

  void OnSuccess(::webrtc::SessionDescriptionInterface* made) override {
    // The stack hands over ownership through a raw pointer, so it is taken before the early return
    // below, which then frees the description. The shared_ptr around the unique_ptr keeps the
    // lambda copyable.
    auto description = std::make_shared<std::unique_ptr<::webrtc::SessionDescriptionInterface>>(made);
    const auto peer = peer_.lock();
    if (!peer || peer->closed()) return;
    peer->post(
        "create_description",
        [description, epoch = epoch_](Peer& peer) { peer.created(std::move(*description), epoch); }, 0);
  }

  void OnFailure(::webrtc::RTCError) override {
    if (const auto peer = peer_.lock()) {
      peer->post("create_description", [](Peer& peer) { peer.finish("RTC_DESCRIPTION_FAILED"); }, 0);
    }
  }

 private:
  const std::weak_ptr<Peer> peer_;
  const int epoch_;
};

class LocalSet : public ::webrtc::SetLocalDescriptionObserverInterface {
 public:
  LocalSet(std::weak_ptr<Peer> peer, int epoch) : peer_(std::move(peer)), epoch_(epoch) {}

  void OnSetLocalDescriptionComplete(::webrtc::RTCError error) override {
    if (const auto peer = peer_.lock()) {
      peer->post(
          "set_local_description",
          [outcome = Outcome(error), epoch = epoch_](Peer& peer) { peer.local_set(outcome.error(), epoch); }, 0);
    }
  }

 private:
  const std::weak_ptr<Peer> peer_;
  const int epoch_;
};

// Remembers whether the applied description was an offer, because remote_set() answers an offer
// but closes the round on an answer.
class RemoteSet : public ::webrtc::SetRemoteDescriptionObserverInterface {
 public:
  RemoteSet(std::weak_ptr<Peer> peer, bool was_offer, int epoch)
      : peer_(std::move(peer)), was_offer_(was_offer), epoch_(epoch) {}

  void OnSetRemoteDescriptionComplete(::webrtc::RTCError error) override {
    if (const auto peer = peer_.lock()) {
      peer->post(
          "set_remote_description",
          [outcome = Outcome(error), was_offer = was_offer_, epoch = epoch_](Peer& peer) {
            peer.remote_set(outcome.error(), was_offer, epoch);
          },
          0);
    }
  }

 private:
  const std::weak_ptr<Peer> peer_;
  const bool was_offer_;
  const int epoch_;
};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// Starts a round as the player. A host, a missing connection, a round still open or a description
// still being applied is refused by exception. With negotiation_epoch_ at 3 the new offer gets 4,
// and description() then accepts only an answer that also carries 4.
void Peer::offer(bool restart) {
  if (settings_.is_host || local_pending_ || remote_pending_ || negotiating_ || !connection_) {
    refuse("RTC_NEGOTIATION_ROLE");
  }
  if (restart) {
    if (!native_allowed()) refuse("RTC_NOT_AUTHORIZED");
    // Makes the next offer carry new ICE credentials, so it has to come before CreateOffer.
    connection_->RestartIce();
  }
  // Tested before the increment, because overflowing a signed integer is undefined.
  if (negotiation_epoch_ == std::numeric_limits<std::int32_t>::max()) refuse("RTC_EPOCH_LIMIT");
  ++negotiation_epoch_;
  // Set before the asynchronous request, so a second offer() is refused while this one is still
  // being made.
  negotiating_ = true;
  connection_->CreateOffer(rtc::make_ref_counted<Created>(weak(), negotiation_epoch_).get(),
                           ::webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
}

// Takes a finished offer or answer and passes it to the stack. On the host this is where
// negotiation_epoch_ catches up with the offer: answering epoch 4 with negotiation_epoch_ at 3 and
// remote_epoch_ at 4 passes both comparisons and stores 4. A result older than either epoch is
// refused.
void Peer::created(std::unique_ptr<::webrtc::SessionDescriptionInterface> description, int epoch) {
  if (!description || epoch < negotiation_epoch_ || epoch < remote_epoch_) refuse("RTC_STALE_DESCRIPTION");
  negotiation_epoch_ = epoch;
  local_pending_ = true;
  connection_->SetLocalDescription(std::move(description), rtc::make_ref_counted<LocalSet>(weak(), epoch));
}

// Publishes the local description once the stack has applied it. An error, or an epoch that is no
// longer current, ends the peer through finish().
void Peer::local_set(const ::webrtc::RTCError& error, int epoch) {
  local_pending_ = false;
  if (!error.ok() || epoch != negotiation_epoch_) {
    finish("RTC_LOCAL_DESCRIPTION_FAILED");
    return;
  }
  // The answer completes the host's round. The player keeps negotiating_ set until remote_set()
  // has applied the answer.
  if (settings_.is_host) negotiating_ = false;
  // The offer stays pending at the stack until its answer is applied; it is
  // still the description this side announces.
  const auto* local = connection_->local_description();
  const auto fingerprint = dtls_fingerprint(local);
  // Once an identity is set, each renegotiation must still show the fingerprints it was made from.
  // The check comes before the event below, so a changed description is never announced.
  if (identity_ &&
      !identity_->matches(fingerprint, dtls_fingerprint(connection_->remote_description()), settings_.is_host)) {
    finish("RTC_DTLS_IDENTITY_CHANGED");
    return;
  }
  published_epoch_ = epoch;
  std::string sdp;
  local->ToString(&sdp);
  // A receiver in local mode refuses any SDP that this function would change, so the text is
  // passed through it before it is sent.
  if (settings_.local) sdp = local_trickle_sdp(sdp);
  emit({{"event", "description"},
        {"type", ::webrtc::SdpTypeToString(local->GetType())},
        {"sdp", sdp},
        {"negotiation_epoch", epoch},
        {"dtls_sha256", fingerprint}});
  watch_dtls();
  publish_candidates();
  media_ready();
}

// Checks a description from the other side and starts applying it. All refusals throw before the
// epoch and pending fields are written, so a refused description leaves them as they were.
void Peer::description(const std::string& type, const std::string& sdp, int epoch) {
  if (settings_.local && local_trickle_sdp(sdp) != sdp) refuse("RTC_LOCAL_SDP");
  if (type != "offer" && type != "answer") refuse("RTC_REMOTE_DESCRIPTION");
  const bool offer = type == "offer";
  // A host takes only offers and a player only answers. With remote_epoch_ at 3 a host accepts an
  // offer of epoch 4 or 6 but not 3, and only between rounds. A player that offered epoch 4
  // accepts only an answer of epoch 4.
  const bool in_turn = epoch >= 1 && offer == settings_.is_host && !remote_pending_ &&
                       (offer ? !negotiating_ && epoch > remote_epoch_ : epoch == negotiation_epoch_);
  if (!in_turn) refuse("RTC_REMOTE_DESCRIPTION");
  // Before the binding only data channels may be negotiated.
  if (!native_active_ && (contains(sdp, "m=audio ") || contains(sdp, "m=video "))) {
    refuse("RTC_MEDIA_BEFORE_CONSENT");
  }
  // Holds even after native_active_ is set, when the check above lets media through.
  if (settings_.is_sign_in && contains(sdp, "m=audio ")) refuse("RTC_SIGN_IN_AUDIO");
  auto parsed =
      ::webrtc::CreateSessionDescription(offer ? ::webrtc::SdpType::kOffer : ::webrtc::SdpType::kAnswer, sdp);
  if (!parsed) refuse("RTC_REMOTE_DESCRIPTION");
  const auto remote = dtls_fingerprint(parsed.get());
  // Uses the fingerprint of the parsed text, which is not applied yet, so a changed certificate is
  // refused before the stack acts on it.
  if (identity_ &&
      !identity_->matches(dtls_fingerprint(connection_->local_description()), remote, settings_.is_host)) {
    refuse("RTC_DTLS_IDENTITY_CHANGED");
  }
  remote_epoch_ = epoch;
  // Set before the asynchronous call, so another description is refused until remote_set() clears
  // it.
  remote_pending_ = true;
  negotiating_ = true;
  connection_->SetRemoteDescription(std::move(parsed), rtc::make_ref_counted<RemoteSet>(weak(), offer, epoch));
}

void Peer::remote_set(const ::webrtc::RTCError& error, bool was_offer, int epoch) {
  remote_pending_ = false;
  if (!error.ok() || epoch != remote_epoch_) {
    finish("RTC_REMOTE_DESCRIPTION_FAILED");
    return;
  }
  watch_dtls();
  // The list is moved out first, so the loop does not walk a member that candidate() could change.
  // The clear() matters because a moved-from container has no specified content.
  auto early = std::move(queued_candidates_);
  queued_candidates_.clear();
  for (const auto& entry : early) {
    candidate(entry.at("mid").get<std::string>(), entry.at("mline").get<int>(), entry.at("candidate").get<std::string>(),
              entry.at("epoch").get<int>());
  }
  // The answer reuses the offer's epoch, and negotiating_ stays true until local_set() sees that
  // answer applied.
  if (was_offer) {
    connection_->CreateAnswer(rtc::make_ref_counted<Created>(weak(), epoch).get(),
                              ::webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
    return;
  }
  negotiating_ = false;
  // An applied answer settles the pending reconnect round and puts reconnect_at one second from
  // now.
  if (binding_ && binding_->phase == BindingState::kReconnecting && binding_->reconnect_pending) {
    binding_->reconnect_pending = false;
    binding_->reconnect_at = now() + std::chrono::seconds(1);
  }
  // For the player this is the call that can succeed in a round: the one in local_set() ran while
  // negotiating_ was still true and returned early.
  media_ready();
}

// True only between rounds, with both sides on the same epoch and the channel named by attempt_id
// open. Own epoch 4 against remote epoch 3 means an answer is still due, so the result is false.
bool Peer::required_channels_ready() const {
  if (local_pending_ || remote_pending_ || negotiating_ || negotiation_epoch_ != remote_epoch_) return false;
  if (connection_->signaling_state() != ::webrtc::PeerConnectionInterface::kStable) return false;
  const auto bootstrap = channels_.find(settings_.attempt_id);
  return bootstrap != channels_.end() && bootstrap->second->announced && bootstrap->second->writable &&
         bootstrap->second->stack->state() == ::webrtc::DataChannelInterface::kOpen;
}

// Switches media on once all conditions hold. It is called after several steps, any of which may
// be the last one needed, so an unmet condition just returns. effects_active_ keeps a later call
// from repeating the work.
void Peer::media_ready() {
  if (!native_active_ || !media_prepared_ || effects_active_ || !ice_connected_ || !binding_ ||
      binding_->phase != BindingState::kLive || !required_channels_ready() || negotiation_epoch_ < binding_epoch_ ||
      remote_epoch_ < binding_epoch_ || !confirmed_digest_ || *confirmed_digest_ != binding_digest_) {
    return;
  }
  if (!native_allowed()) refuse("RTC_MEDIA_BINDING");
  // Nothing is left to wait for at this point, so a missing or different identity is an error and
  // not a reason to return quietly.
  if (!identity_ || !identity_->matches(dtls_fingerprint(connection_->local_description()),
                                        dtls_fingerprint(connection_->remote_description()), settings_.is_host)) {
    refuse("RTC_MEDIA_BINDING");
  }
  fence_codecs();
  // Read after fence_codecs(), so time spent there counts against the binding deadline.
  const auto now = this->now();
  if (binding_->phase == BindingState::kLive && native_allowed() && now < binding_->binding_deadline) {
    // The largest time point means the deadline can no longer pass once media is established.
    binding_->binding_deadline = BindingState::TimePoint::max();
    media_established_ = true;
    fence_->resume();
    effects_active_ = true;
    // Copied and cleared before the call, so boundary_ready() runs with effects_active_ set and
    // cannot find the same boundary still held.
    if (held_boundary_) {
      const auto held = *held_boundary_;
      held_boundary_.reset();
      boundary_ready(held);
    }
    const std::uint32_t media_epoch = decoder_->media_epoch;
    emit({{"event", "media_ready"},
          {"binding_digest", binding_digest_},
          {"transport_epoch", identity_->transport_epoch},
          {"media_epoch", media_epoch}});
    return;
  }
  // Reached when the deadline has passed or permission went away: a live binding is ended before
  // the exception leaves.
  if (binding_->phase == BindingState::kLive) {
    binding_->phase = BindingState::kEnded;
    binding_->reconnect_pending = false;
  }
  refuse("RTC_NATIVE_PERMISSION");
}

void Peer::OnTrack(rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> transceiver) {
  // Capturing the reference by value keeps the transceiver alive until the task runs.
  post("track", [transceiver](Peer& peer) { peer.track(transceiver); }, 0);
}

void Peer::track(const rtc::scoped_refptr<::webrtc::RtpTransceiverInterface>& transceiver) {
  // Only a bound player receives media.
  if (!native_allowed() || settings_.is_host) {
    finish("RTC_UNEXPECTED_TRACK");
    return;
  }
  const auto received = transceiver->receiver()->track();
  if (received && received->kind() == ::webrtc::MediaStreamTrackInterface::kVideoKind) {
    // One video track is held at a time; a second one ends the peer instead of replacing the
    // first.
    if (remote_video_track_) {
      finish("RTC_TRACK_LIMIT");
      return;
    }
    // The downcast relies on the kind test above.
    remote_video_track_ = rtc::scoped_refptr<::webrtc::VideoTrackInterface>(
        static_cast<::webrtc::VideoTrackInterface*>(received.get()));
    remote_video_track_->AddOrUpdateSink(this, rtc::VideoSinkWants());
    return;
  }
  // Reached for tracks that are not video. They need no sink here, and only a sign-in peer ends
  // because of them.
  if (settings_.is_sign_in) finish("RTC_SIGN_IN_AUDIO");
}

void Peer::OnDataChannel(rtc::scoped_refptr<::webrtc::DataChannelInterface> channel) {
  post("attach_channel", [channel](Peer& peer) { peer.attach(channel, false); }, 0);
}

}  // namespace zyl::internet::webrtc
