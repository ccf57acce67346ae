// Recovery of a bound session whose connection dropped: input is released
// and media paused on both peers, the player tries up to two ICE restarts,
// and media resumes under the next media epoch once both peers confirmed
// they are connected again. One recovery per binding, within 15 s.
#include <algorithm>
#include <chrono>

#include "webrtc-peer/peer.hpp"

namespace zyl::internet::webrtc {
namespace {

constexpr auto kRecoveryWindow = std::chrono::seconds(15);
// A drop that has not failed outright gets this long to heal by itself, as ICE can, before a
// restart.
constexpr auto kReconnectDelay = std::chrono::seconds(3);
constexpr std::uint32_t kMaximumRestarts = 2;

// Channels of these kinds are closed when input is released; other kinds stay open through the
// recovery.
bool released_on_recovery(const std::string& kind) {
  return kind == "input" || kind == "extension" || kind == "capture-stats";
}

}  // namespace

// Needs binding_ to be set, since it is dereferenced without a test. The first loss of a live
// binding starts the recovery; `failed` decides whether the first restart is due at once or after
// the delay.
void Peer::connection_lost(bool failed) {
  const auto now = this->now();
  auto& state = *binding_;
  const auto end = [&] {
    // Keeps kFail from being applied again to a binding that has already ended.
    if (state.phase == BindingState::kEnded) return;
    state.phase = BindingState::kEnded;
    state.reconnect_pending = false;
    apply(recovery::kFail);
  };
  if (!native_allowed() || now >= state.binding_deadline) {
    end();
    return;
  }
  switch (state.phase) {
    case BindingState::kRecovering:
    case BindingState::kReconnecting:
      // A failure during recovery makes the next restart due now, unless one is already pending.
      // The attempt limit still holds.
      if (failed && !state.reconnect_pending) state.reconnect_at = now;
      return;
    case BindingState::kEnded:
      return;
    case BindingState::kLive:
      if (!state.recovered_once && !state.no_recovery) {
        state.recovered_once = true;
        state.phase = BindingState::kRecovering;
        // The window never outlasts the binding: with 10 s left on the binding, recovery gets 10
        // s, not 15.
        state.recovery_deadline = std::min(now + kRecoveryWindow, state.binding_deadline);
        state.reconnect_at = failed ? now : now + kReconnectDelay;
        apply(recovery::kRelease | recovery::kPause);
        return;
      }
      end();
      return;
    default:
      end();
      return;
  }
}

// Decides on at most one action per call, and the order of the tests matters. The binding deadline
// comes before the kBound test, so a binding that never went live expires too, while the recovery
// deadline is reached only by phases past kBound and kLive.
void Peer::recovery_step() {
  if (!binding_ || drained_) return;
  auto& state = *binding_;
  const auto now = this->now();
  const auto fail = [&] {
    state.phase = BindingState::kEnded;
    state.reconnect_pending = false;
    return recovery::kFail;
  };
  // A restart is a new offer, so it waits until no other negotiation is under way.
  const bool stable =
      !negotiating_ && connection_ && connection_->signaling_state() == ::webrtc::PeerConnectionInterface::kStable;
  std::uint32_t flags = 0;
  if (state.phase == BindingState::kEnded) {
    flags = 0;
  } else if (now >= state.binding_deadline) {
    flags = fail();
  } else if (state.phase == BindingState::kBound) {
    flags = 0;
  } else if (!native_allowed()) {
    flags = fail();
  } else if (state.phase == BindingState::kLive) {
    flags = 0;
  } else if (now >= state.recovery_deadline) {
    flags = fail();
  } else if (state.offerer && !state.reconnect_pending && stable && now >= state.reconnect_at &&
             state.reconnect_attempts < kMaximumRestarts) {
    // Counted before the offer is made. After two attempts no third starts, and the recovery
    // deadline ends the wait.
    ++state.reconnect_attempts;
    state.reconnect_pending = true;
    state.phase = BindingState::kReconnecting;
    flags = recovery::kReconnect;
  }
  apply(flags);
}

// Carries out a set of flags in a fixed order: pause, release, end, reconnect, resume. Sign-in
// sessions do not recover: a pause or reconnect finishes them.
void Peer::apply(std::uint32_t flags) {
  if (flags == 0) return;
  if ((flags & recovery::kEnd) != 0 && native_active_ && !native_allowed()) {
    // The drain's own deadline closes the session.
    drain_native();
    return;
  }
  if ((flags & (recovery::kPause | recovery::kReconnect)) != 0 && settings_.is_sign_in) {
    finish("RTC_SIGN_IN_DISCONNECTED");
    return;
  }
  if ((flags & recovery::kPause) != 0) {
    // Effects stop first, then both directions are set to restart from a key frame, because later
    // pictures cannot build on ones lost in the gap.
    effects_active_ = false;
    encoder_->key_frame_requested = true;
    decoder_->await_key_frame = true;
    // Raising both epochs makes media from before the pause recognisable as stale. The decoder's
    // new value is also the one given to the fence and to the other peer.
    ++encoder_->media_epoch;
    const std::uint32_t epoch = ++decoder_->media_epoch;
    fence_->begin(epoch);
    held_boundary_.reset();
    recovery_ready_sent_ = false;
    recovery_ready_received_ = false;
    // When the session is ending as well, the other peer is not asked to pause for a recovery that
    // will not come.
    if ((flags & recovery::kEnd) == 0) {
      emit({{"event", "recovering"}});
      bootstrap_message({{"op", "pause_media"}, {"media_epoch", epoch}});
    }
  }
  if ((flags & recovery::kRelease) != 0) {
    emit({{"event", "input_released"}});
    for (const auto& [id, channel] : channels_) {
      // Closed channels stay in the map, so `retired` is what prevents a second close, a second
      // event and a second deduction from the total.
      if (channel->retired || !released_on_recovery(channel->kind)) continue;
      channel->retired = true;
      channel->writable = false;
      channel->closed = true;
      {
        std::lock_guard lock(channel->mutex);
        // The shared total must fall by what this channel held: with 4096 bytes queued here, 4096
        // come off. The lock ends before the stack's Close() is called.
        total_queued_ -= channel->queued_bytes;
        channel->queued_bytes = 0;
        channel->queue.clear();
      }
      channel->stack->Close();
      emit({{"event", "stream_closed"}, {"id", id}, {"kind", channel->kind}});
    }
  }
  // Placed after pause and release, so the "stream_closed" events go out before the session
  // finishes.
  if ((flags & recovery::kEnd) != 0) {
    finish("RTC_RECOVERY_ENDED");
    return;
  }
  if ((flags & recovery::kReconnect) != 0) {
    emit({{"event", "reconnecting"}});
    offer(true);
  }
  if ((flags & recovery::kResume) != 0) {
    // Codecs and fence are set for the new epoch before effects are switched on, so no media
    // passes in between.
    fence_codecs();
    fence_->resume();
    effects_active_ = true;
    if (held_boundary_) {
      // Copied and cleared before the call, so a boundary that boundary_ready() might hold again
      // is not wiped afterwards. It runs with effects already active.
      const auto held = *held_boundary_;
      held_boundary_.reset();
      boundary_ready(held);
    }
    const std::uint32_t epoch = decoder_->media_epoch;
    emit({{"event", "recovered"}, {"capture_required", (flags & recovery::kCapture) != 0}, {"media_epoch", epoch}});
  }
}

}  // namespace zyl::internet::webrtc
