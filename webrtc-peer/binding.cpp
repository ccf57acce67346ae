// The native permission binding and the bootstrap exchange: the binding a
// session is handed, the "bound" announcement both peers compare, and the
// bootstrap messages that pause, resume and fence media epochs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <openssl/rand.h>

#include "platform/json.hpp"
#include "smart-bridge/rtc/binding_checks.hpp"
#include "webrtc-peer/binding_document.hpp"
#include "webrtc-peer/dtls_identity.hpp"
#include "webrtc-peer/peer.hpp"
#include "webrtc-peer/transport_gate.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

// Sixteen random bytes become 32 lower-case hex digits, high half first: 0xA7 gives "a7". A
// failing random source refuses instead of yielding a predictable id.
std::string random_stream_id() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) refuse("RTC_CHANNEL_CREATE");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (const auto byte : bytes) {
    id += kHex[byte >> 4];
    id += kHex[byte & 0x0F];
  }
  return id;
}

}  // namespace

void Peer::bind(const std::string& text) {
  const auto* local = connection_->local_description();
  const auto* remote = connection_->remote_description();
  // Both descriptions must exist because their fingerprints are compared below. The callback is
  // asked last, so a session that is already bound or drained never reaches it.
  if (native_active_ || drained_ || local == nullptr || remote == nullptr ||
      callbacks_.verify_binding(callbacks_.owner, text.data(), static_cast<std::uint32_t>(text.size())) != 1) {
    refuse("RTC_NATIVE_ATTESTATION");
  }
  const auto binding =
      read_binding(document_, text, dtls_fingerprint(local), dtls_fingerprint(remote), settings_.is_host);
  const bool android_tv = document_.value("android_tv", false);

  // Everything is checked: from here the binding applies whole.
  {
    // Decoder and encoder are locked one after the other, never together, so this adds no lock
    // order between them.
    std::lock_guard lock(decoder_->mutex);
    decoder_->media = binding.media;
  }
  {
    std::lock_guard lock(encoder_->mutex);
    encoder_->media = binding.media;
  }
  fence_->begin(1);
  identity_ = binding.identity;
  binding_digest_ = binding.digest;
  input_granted_ = binding.input_scope;
  BindingState state;
  state.phase = BindingState::kBound;
  state.binding_deadline = deadline_;
  state.recovery_deadline = BindingState::TimePoint{};
  state.reconnect_at = BindingState::TimePoint{};
  // The side that is not the host makes the offers, as in bootstrap_bound().
  state.offerer = !settings_.is_host;
  state.no_recovery = input_granted_ && !settings_.is_sign_in && android_tv;
  state.input_granted = input_granted_;
  binding_ = state;
  native_active_ = true;

  // The binding is already stored at this point, so a refusal throws out of a session whose
  // native_active_ is set.
  if (!native_allowed()) refuse("RTC_NATIVE_PERMISSION");
  // A deadline equal to now counts as passed.
  if (now() >= binding_->binding_deadline) {
    binding_->phase = BindingState::kEnded;
    binding_->reconnect_pending = false;
  } else {
    binding_->phase = BindingState::kLive;
  }
  // One above both sides' epochs: with 1 negotiated locally and 2 remotely, the binding gets 3.
  binding_epoch_ = std::max(negotiation_epoch_, remote_epoch_) + 1;
  prepare_media();
  emit({{"event", "bound"}, {"binding_digest", binding_digest_}, {"media_negotiation_epoch", binding_epoch_}});
  bootstrap_bound();
}

// Can run more than once: the two flags keep the announcement and the first offer from being
// repeated. It stops quietly until the peer's digest is known, and a later call continues from
// there.
void Peer::bootstrap_bound() {
  if (!native_active_) return;
  const auto found = channels_.find(settings_.attempt_id);
  if (found == channels_.end() || !found->second->writable) refuse("RTC_BOOTSTRAP_NOT_READY");
  if (!bound_announced_) {
    const auto text = canonical_text({{"op", "bound"}, {"binding_digest", binding_digest_}});
    if (write(settings_.attempt_id, text.data(), static_cast<std::uint32_t>(text.size())) != 1) {
      refuse("RTC_BOOTSTRAP_BLOCKED");
    }
    // Set only after the write succeeded, so a refused write leaves the announcement still to be
    // made.
    bound_announced_ = true;
  }
  if (!confirmed_digest_) return;
  if (*confirmed_digest_ != binding_digest_) refuse("RTC_BOOTSTRAP_BINDING");
  if (!settings_.is_host && !media_offer_started_) {
    // Set before the channels are opened, so a nested or later call does not open them twice.
    media_offer_started_ = true;
    if (!settings_.is_sign_in && document_.value("android_tv", false) && input_granted_) {
      open("input", random_stream_id());
      open("input-ordered", random_stream_id());
    }
    offer(false);
  }
  media_ready();
}

void Peer::bootstrap_message(const Json& message) {
  if (closed_ || !native_active_ || !deadline_holds(now()) || !permitted() || binding_digest_.empty()) {
    refuse("RTC_BOOTSTRAP_PERMISSION");
  }
  const auto text = bootstrap_text(message, binding_digest_);
  if (write(settings_.attempt_id, text.data(), static_cast<std::uint32_t>(text.size())) != 1) {
    refuse("RTC_BOOTSTRAP_BLOCKED");
  }
}

// Handles a bootstrap message from the peer. Epochs behind the current one are ignored as late
// arrivals, while epochs ahead are refused, apart from a pause that announces the very next one.
void Peer::boundary_message(const Json& message) {
  if (closed_ || !native_active_ || !deadline_holds(now()) || !permitted() || !binding_ ||
      message.at("binding_digest") != Json(binding_digest_)) {
    refuse("RTC_BOOTSTRAP_PERMISSION");
  }
  const auto epoch = bootstrap_epoch(message);
  const auto& op = message.at("op").get_ref<const std::string&>();
  const auto current = [this] { return decoder_->media_epoch.load(); };
  if (op == "pause_media" || op == "recovery_ready") {
    if (epoch < current()) return;
    // With the current epoch at 1, a pause for epoch 2 means the peer noticed the loss first, so
    // this side enters recovery too. current() is read afresh afterwards and must by then be 2, or
    // the message is refused.
    if (op == "pause_media" && epoch == current() + 1) {
      connection_lost(false);
      if (closed_) return;
    }
    if (epoch != current()) refuse("RTC_MEDIA_EPOCH");
    if (op == "recovery_ready") recovery_ready_received_ = true;
    maybe_recovered();
    return;
  }
  if (epoch < current()) return;
  if (epoch > current() || (op != "media_boundary" && op != "media_boundary_ack")) refuse("RTC_MEDIA_EPOCH");
  media_boundary(read_boundary(message), op == "media_boundary_ack");
}

void Peer::media_boundary(const MediaFence::Boundary& boundary, bool acknowledgement) {
  if (!acknowledgement) {
    // Only the host announces boundaries, so a host refuses to receive one. Repeating the held
    // boundary is accepted; a different one is not.
    if (settings_.is_host || (held_boundary_ && !(*held_boundary_ == boundary))) refuse("RTC_MEDIA_BOUNDARY");
    if (effects_active_) {
      boundary_ready(boundary);
    } else {
      held_boundary_ = boundary;
    }
    return;
  }
  if (!settings_.is_host || !effects_active_ || !native_allowed() || !fence_->acknowledge(boundary)) {
    refuse("RTC_MEDIA_BOUNDARY");
  }
  // Requested only once the fence has accepted the acknowledgement, so the peer's decoder gets a
  // picture it can start from.
  encoder_->key_frame_requested = true;
}

void Peer::boundary_ready(const MediaFence::Boundary& boundary) {
  if (settings_.is_host || !effects_active_ || !native_allowed() || !fence_->receive_boundary(boundary)) {
    refuse("RTC_MEDIA_BOUNDARY");
  }
  // The acknowledgement follows the fence's acceptance; sent earlier, it could confirm a boundary
  // this side then refuses.
  bootstrap_message(boundary_json("media_boundary_ack", boundary));
}

void Peer::relay_boundary(const MediaFence::Boundary& boundary) {
  if (!settings_.is_host || !effects_allowed()) return;
  // A boundary from an earlier epoch is dropped without an error, because the peer could no longer
  // use it.
  if (boundary.media_epoch != encoder_->media_epoch) return;
  bootstrap_message(boundary_json("media_boundary", boundary));
}

// The permission checks and the fence are passed as callables, not results, so admit_packet can
// ask just those that the packet's class needs.
bool Peer::carry(const std::uint8_t* data, std::size_t size, bool outgoing) const {
  return admit_packet(
      classify_packet(data, size), [this] { return native_allowed(); }, [this] { return effects_allowed(); },
      [&] { return fence_->packet(data, size, outgoing); });
}

// Answers false without touching the fence when this side is not the host or effects are not
// allowed.
bool Peer::note_input(std::uint64_t sequence, std::uint32_t media_epoch) {
  if (!settings_.is_host || !effects_allowed()) return false;
  fence_->note_input(sequence, media_epoch);
  return true;
}

}  // namespace zyl::internet::webrtc
