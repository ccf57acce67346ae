// Feedback and input that the player sends back to the host.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/clock.hpp"
#include "stream-core/protocol/feedback.hpp"
#include "stream-core/receiver/stream_receiver.hpp"

namespace zyl::core {
namespace {

// Turns player-side events, measurements and input into feedback messages and sends them to the
// host, one datagram per message. A sender first takes a target from permittedTarget, checks its
// own arguments, then passes a builder to sendBuilt, which hands the finished bytes to
// sendFeedback for the last checks, sealing and the socket write. Token, sequence numbers, address
// and key all come from that one target, so a message is never built for one stream and addressed
// to another. Refusals and failures end in a silent return, so callers learn nothing about
// delivery.
constexpr std::uint8_t kFeedbackChannel = 3;
constexpr std::uint8_t kTouchKind = 7;

// The fraction below a microsecond is cut off: 1.5 s gives 1500000. Several senders take a result
// of 0 as no usable clock and send nothing.
std::uint64_t uptimeMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::duration<double>(platform::uptimeSeconds()))
                                        .count());
}

// The process thermal state as the host reads it (1 fair, 2 serious, 3
// critical); this platform reports none.
std::uint32_t thermalState() { return 0; }

// Applies only to targets that carry desktopInputs. A kind missing from this list is refused, so a
// new kind must be added here before a desktop stream can send it; kTouchKind falls to the default
// too.
bool kindAllowed(std::uint8_t kind, const ZYLLocalInputDevices& inputs) {
  switch (kind) {
    case 1:
      return inputs.keyboard;
    case 2:
    case 3:
      return inputs.mouse;
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10:
      return inputs.gamepad;
    default:
      return false;
  }
}

// Maps 0 to 1 onto 0 to 65535 and pins values outside that range to its ends: 0.5 gives 32767.5,
// which rounds to 32768. NaN would pass both comparisons and reach the cast, so the caller has to
// exclude it, as sendTouch does.
std::int32_t scaledTouchCoordinate(double value) {
  if (value < 0) return 0;
  return static_cast<std::int32_t>(std::round(std::min(value, 1.0) * 65535.0));
}

}  // namespace

// The permit is asked first, so a refused sender never gets as far as nextInputTarget.
std::optional<ZYLInputTarget> ZYLStreamReceiver::permittedTarget() {
  if (!ownerAndDesktopPermit()) return std::nullopt;
  return nextInputTarget();
}

void ZYLStreamReceiver::sendFeedback(const Bytes& message, const ZYLInputTarget& target) {
  if (!target.socket) return;
  if (target.desktopPermission) {
    if (!target.desktopPermission->permits()) return;
    // The target is a copy taken earlier, and the stream may have stopped or been replaced since.
    // Token and socket are compared under lock_, which is released at the end of this block so
    // that sealing and sending run without it.
    std::lock_guard guard(lock_);
    if (!running_ || sessionToken_ != target.token || videoSocket_ != target.socket) return;
  }
  // Declared outside the branch because datagram may point at it until sendto returns.
  Bytes sealed;
  const Bytes* datagram = &message;
  if (target.encrypted) {
    // An encrypted target without a keyring drops the message; falling through would send it in
    // plain form.
    if (!target.keyring) return;
    try {
      target.keyring->seal(ZYLMediaKeyring::Lane::feedback, message, kFeedbackChannel, target.cryptoSequence, sealed);
    } catch (const std::exception&) {
      return;  // also once the stream's key is gone
    }
    if (sealed.empty()) return;
    datagram = &sealed;
  }
  // A lost feedback datagram is like any lost datagram: the host copes.
  (void)::sendto(target.socket->fd(), datagram->data(), datagram->size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&target.address), target.addressLength);
}

namespace {

// Builds with `build` and sends when it yields a message; a builder refusal is silent.
template <typename Build>
void sendBuilt(ZYLStreamReceiver& receiver, const std::optional<ZYLInputTarget>& target, Build build) {
  // Taking the optional here lets the simple senders pass permittedTarget's result on unchecked.
  if (!target || target->token == 0) return;
  Bytes message;
  try {
    message = build(*target);
  } catch (const std::exception&) {
    return;
  }
  receiver.sendFeedback(message, *target);
}

}  // namespace

void ZYLStreamReceiver::sendPing() {
  const auto target = permittedTarget();
  const auto now = uptimeMicros();
  if (now == 0) return;
  sendBuilt(*this, target, [&](const ZYLInputTarget& t) { return ZYLFeedback::ping(t.token, now); });
}

void ZYLStreamReceiver::sendIDR(std::uint32_t afterFrameID) {
  const auto target = permittedTarget();
  const auto now = uptimeMicros();
  if (now == 0) return;
  sendBuilt(*this, target, [&](const ZYLInputTarget& t) { return ZYLFeedback::requestIDR(t.token, afterFrameID, now); });
}

void ZYLStreamReceiver::sendReferenceInvalidation(std::uint32_t firstFrameID, std::uint32_t lastFrameID) {
  const auto target = permittedTarget();
  // This message carries no time, so there is no clock check as in the neighbouring senders.
  sendBuilt(*this, target, [&](const ZYLInputTarget& t) {
    return ZYLFeedback::referenceInvalidation(t.token, firstFrameID, lastFrameID);
  });
}

void ZYLStreamReceiver::sendTiming(bool recovery, std::uint32_t durationMicros) {
  const auto target = permittedTarget();
  const auto now = uptimeMicros();
  if (durationMicros == 0 || now == 0) return;
  sendBuilt(*this, target,
            [&](const ZYLInputTarget& t) { return ZYLFeedback::timing(t.token, recovery, durationMicros, now); });
}

void ZYLStreamReceiver::sendNetwork(std::uint32_t roundTripMicros, std::uint32_t receivedPackets,
                                    std::uint32_t lostPackets, std::uint16_t decoderQueue,
                                    std::uint16_t framesInAssembly) {
  const auto target = permittedTarget();
  const auto now = uptimeMicros();
  if (now == 0) return;
  sendBuilt(*this, target, [&](const ZYLInputTarget& t) {
    return ZYLFeedback::network(t.token, roundTripMicros, receivedPackets, lostPackets, decoderQueue,
                                framesInAssembly, now);
  });
}

void ZYLStreamReceiver::sendPerformance(std::uint32_t measuredFPSMilli, std::uint32_t targetFPS,
                                        std::uint16_t decoderQueue, std::uint16_t maximumDecoderQueue,
                                        std::uint32_t lossPermille) {
  const auto target = permittedTarget();
  const auto now = uptimeMicros();
  // A target rate of 1 to 240 is accepted; anything else drops the whole report instead of being
  // clamped.
  if (now == 0 || targetFPS < 1 || targetFPS > 240 || lossPermille > 100'000) return;
  sendBuilt(*this, target, [&](const ZYLInputTarget& t) {
    return ZYLFeedback::performance(t.token, measuredFPSMilli, targetFPS, decoderQueue, maximumDecoderQueue,
                                    lossPermille, now, thermalState(), 0);
  });
}

void ZYLStreamReceiver::sendAudioSync(const ZYLOpusPlayer& player) {
  const auto target = permittedTarget();
  const auto now = uptimeMicros();
  if (now == 0) return;
  // Read before lock_ is taken, so the player is not called while the lock is held here.
  const auto snapshot = player.playbackSnapshot();
  std::int64_t drift = 0;
  {
    std::lock_guard guard(lock_);
    // Zero means that no timestamp has arrived yet. Until both streams have one the drift stays 0,
    // as a difference against zero would be meaningless.
    if (latestVideoTimestampMicros_ != 0 && latestAudioTimestampMicros_ != 0) {
      // The unsigned difference wraps and the cast restores its sign: video at 1000 and audio at
      // 3000 give -2000, so a negative drift means that video is behind.
      drift = static_cast<std::int64_t>(latestVideoTimestampMicros_ - latestAudioTimestampMicros_);
    }
  }
  // The message holds 32 bits, roughly 2147 seconds either way. Clamping keeps the sign of a
  // larger drift, which a plain cast could flip.
  const auto clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      drift, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  sendBuilt(*this, target, [&](const ZYLInputTarget& t) {
    return ZYLFeedback::audioSync(t.token, clamped, snapshot.underruns, snapshot.framesWritten,
                                  snapshot.bufferedFrames, now);
  });
}

ZYLOpusPlayer::PlaybackSnapshot ZYLStreamReceiver::currentAudioSnapshot() {
  std::lock_guard guard(lock_);
  // Without a player the counters read as zero, so the pipeline needs no special case for a stream
  // without audio.
  if (!audioPlayer_) return {0, 0, 0};
  return audioPlayer_->playbackSnapshot();
}

void ZYLStreamReceiver::sendInput(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t valueX,
                                  std::int32_t valueY, std::uint8_t playerID) {
  const auto target = permittedTarget();
  if (!target || kind == 0 || playerID > 4) return;
  // Targets without desktopInputs skip the device filter.
  if (target->desktopInputs && !kindAllowed(kind, *target->desktopInputs)) return;
  const auto now = uptimeMicros();
  sendBuilt(*this, target, [&](const ZYLInputTarget& t) {
    return ZYLFeedback::input(t.token, kind, action, code, valueX, valueY, t.inputSequence, now, playerID);
  });
}

void ZYLStreamReceiver::sendTouch(ZYLRemoteTouchPhase phase, double normalizedX, double normalizedY,
                                  std::uint16_t pointerID) {
  // Tested before a target is taken; the finite check also protects the integer cast in
  // scaledTouchCoordinate. Pointer numbers run from 0 to 9.
  if (!std::isfinite(normalizedX) || !std::isfinite(normalizedY) || pointerID > 9) return;
  const auto target = permittedTarget();
  // Touch is sent only to targets without desktopInputs.
  if (!target || target->desktopInputs) return;
  const auto now = uptimeMicros();
  sendBuilt(*this, target, [&](const ZYLInputTarget& t) {
    // A touch reuses the input message: the phase travels as the action, the pointer number as the
    // code, and the player is always 0.
    return ZYLFeedback::input(t.token, kTouchKind, static_cast<std::uint8_t>(phase), pointerID,
                              scaledTouchCoordinate(normalizedX), scaledTouchCoordinate(normalizedY),
                              t.inputSequence, now, 0);
  });
}

}  // namespace zyl::core
