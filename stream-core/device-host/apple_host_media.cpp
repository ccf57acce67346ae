// The host session's media: its encoders, and the numbering, sealing and
// sending of media, keep-alive and pong datagrams.
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/signpost.hpp"
#include "stream-core/device-host/apple_host_session.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/media_packetizer.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

namespace {

// Sealing stops at this number, well before a 64-bit counter could wrap and use a sequence twice
// under one key.
constexpr std::uint64_t kLastSealSequence = std::numeric_limits<std::int64_t>::max();
constexpr std::uint8_t kKeepAliveMagic[] = {'Z', 'K', 'A', '2'};

// Keep-alives travel on channel 1 like video, so the channel cannot tell them apart; their first
// four bytes do.
bool isKeepAlive(std::span<const std::uint8_t> datagram) {
  return datagram.size() >= sizeof kKeepAliveMagic &&
         std::memcmp(datagram.data(), kKeepAliveMagic, sizeof kKeepAliveMagic) == 0;
}

}  // namespace

ZYLAppleHostSession::Encoders ZYLAppleHostSession::makeEncoders(const ZYLIOSNativeProfile& profile,
                                                                 bool audioEnabled) {
  if (!profile.valid()) throw ZYLAppleHostError::mediaUnavailable();
  {
    std::lock_guard guard(lock_);
    // An early refusal only. The lock is released again, so the session can still close before the
    // encoders exist; their output is then refused by sendVideo and sendAudio and dropped in the
    // callbacks.
    if (!running_ || closed_) throw ZYLAppleHostError::mediaUnavailable();
  }
  // Read outside the lock: the inventory is a file.
  const auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
  if (!snapshot || snapshot->generation != profile.encoderGeneration) throw ZYLAppleHostError::mediaUnavailable();

  ZYLVideoEncoderConfiguration configuration;
  configuration.codec = profile.codec;
  configuration.width = profile.profile.width;
  configuration.height = profile.profile.height;
  configuration.framesPerSecond = profile.profile.fps;
  configuration.bitrate = profile.profile.bitrate;
  configuration.mainProfile = false;
  configuration.maximumFrameDelayCount = profile.profile.maximumFrameDelayCount;
  configuration.prioritizeEncodingSpeed = profile.profile.prioritizeEncodingSpeed;
  configuration.lowLatencyRateControl = profile.profile.lowLatency;
  configuration.expectedUnavailableProperties = profile.encoderUnavailableProperties;

  const std::weak_ptr<ZYLAppleHostSession> weak = weak_from_this();
  Encoders encoders;
  encoders.video = std::make_unique<ZYLVideoEncoder>(
      configuration,
      [weak](std::vector<std::uint8_t> accessUnit, std::uint64_t micros, bool keyFrame) {
        // Keeps the session alive for the length of this send. Once the session is gone, the
        // encoder's output is discarded.
        const auto self = weak.lock();
        if (!self) return;
        try {
          self->sendVideo(accessUnit, micros, keyFrame);
        } catch (const std::exception&) {
          // The frame is lost; the session goes on.
        }
      },
      [weak](std::int32_t status) {
        if (const auto self = weak.lock()) self->encoderFailed(status);
      },
      [weak] {
        // Without a session the answer is false, so no key frame is asked for.
        const auto self = weak.lock();
        return self && self->consumeKeyFrameRequest();
      });
  if (audioEnabled) {
    encoders.audio = std::make_unique<ZYLOpusEncoder>(
        [weak](std::span<const std::uint8_t> packet, std::uint64_t micros, std::uint16_t samplesPerChannel) {
          const auto self = weak.lock();
          if (!self) return;
          try {
            self->sendAudio(packet, micros, samplesPerChannel);
          } catch (const std::exception&) {
            // The packet is lost; the session goes on.
          }
        });
  }
  return encoders;
}

// Works in two steps: the frame's numbers are reserved under the lock, then the frame is cut up
// outside it and each datagram takes the lock again. The token noted in the first step makes send
// refuse the remaining fragments if the session has ended in between.
void ZYLAppleHostSession::sendVideo(std::span<const std::uint8_t> accessUnit, std::uint64_t timestampMicros,
                                    bool keyFrame) {
  std::uint32_t frameID = 0;
  std::uint32_t firstSequence = 0;
  std::uint64_t token = 0;
  int overhead = 0;
  std::optional<ZYLCapability> capability;
  {
    std::lock_guard guard(lock_);
    if (!running_ || closed_ || !capability_) throw ZYLAppleHostError::streamStopped();
    // The count and the packetizer below must use the same overhead and capability. If they
    // differed, a frame could need more numbers than it reserved and run into those of the next.
    overhead = encryptionOverhead();
    // Throws invalidValue for an empty frame or one of too many fragments.
    const std::uint16_t fragments = ZYLMediaPacketizer::videoFragmentCount(accessUnit.size(), *capability_, overhead);
    // A whole frame's numbers at once, so its fragments stay consecutive.
    firstSequence = packetSequence_;
    // With the counter at 100 and a frame of 3 fragments, this frame has 100 to 102 and the next
    // starts at 103. The numbers stay used even if a send fails.
    packetSequence_ += fragments;
    frameID = frameID_++;
    token = token_;
    // A copy, because close() clears the member while the packetizer may still be running
    // unlocked.
    capability = capability_;
  }
  ZYLMediaPacketizer::video(accessUnit, frameID, firstSequence, timestampMicros, keyFrame, *capability, overhead,
                            [this, token](ByteView datagram) {
                              std::lock_guard guard(lock_);
                              send(datagram, 1, token);
                            });
}

void ZYLAppleHostSession::sendAudio(std::span<const std::uint8_t> packet, std::uint64_t timestampMicros,
                                    std::uint16_t samplesPerChannel) {
  std::uint32_t sequence = 0;
  std::uint32_t frameID = 0;
  std::uint64_t token = 0;
  int overhead = 0;
  std::optional<ZYLCapability> capability;
  {
    std::lock_guard guard(lock_);
    if (!running_ || closed_ || !capability_) throw ZYLAppleHostError::streamStopped();
    // A packet becomes a single datagram, so both numbers rise by one. They are separate from the
    // video numbers and stay used if packetizing or sending fails.
    sequence = audioSequence_++;
    frameID = audioFrameID_++;
    overhead = encryptionOverhead();
    token = token_;
    capability = capability_;
  }
  const Bytes datagram = ZYLMediaPacketizer::audio(packet, frameID, sequence, timestampMicros, samplesPerChannel,
                                                   *capability, overhead);
  std::lock_guard guard(lock_);
  // The lock was released while the datagram was built; send checks the token and the running
  // state again.
  send(datagram, 2, token);
}

// Needs the lock because the counters, the keyring and the buffer for sealed bytes are shared by
// all senders. streamStopped can mean an ended session or just one datagram that did not go out;
// throwing it does not close the session.
void ZYLAppleHostSession::send(std::span<const std::uint8_t> datagram, std::uint8_t channel, std::uint64_t attempt) {
  if (!running_ || closed_ || attempt != token_ || !mediaSocket_ || !capability_) {
    throw ZYLAppleHostError::streamStopped();
  }
  std::span<const std::uint8_t> wire = datagram;
  // A clear stream still seals what steers it: pongs and keep-alives.
  if (encrypted_ || channel == 4 || isKeepAlive(datagram)) {
    // Channels 1 and 2 have their own counters and any other channel uses the pong counter. In a
    // clear stream the video counter still moves, for keep-alives alone.
    std::uint64_t& counter = channel == 1 ? videoCryptoSequence_ : channel == 2 ? audioCryptoSequence_ : pongSequence_;
    if (counter >= kLastSealSequence) throw ZYLAppleHostError::streamStopped();
    // Raised before sealing, so the first sequence is 1. It is not put back when sealing or
    // sending fails, which keeps a number from being used for two datagrams.
    ++counter;
    // Made by whichever comes first, a send that seals or a feedback datagram to open.
    if (!sealing_) sealing_ = ZYLMediaKeyring::create(key_);
    const auto lane = channel == 1   ? ZYLMediaKeyring::Lane::video
                      : channel == 2 ? ZYLMediaKeyring::Lane::audio
                                     : ZYLMediaKeyring::Lane::feedback;
    sealing_->seal(lane, datagram, channel, counter, sealed_);
    // Points into the reused buffer, so it is valid only until the next seal; the lock held by the
    // caller covers the send.
    wire = sealed_;
  }
  // Measured after sealing, since the sealed size is what goes on the wire.
  if (wire.size() > capability_->maximumDatagram()) throw ZYLProtocolError::invalidValue();
  // Only audio has a destination of its own; keep-alives and pongs go where video goes.
  const sockaddr_in& to = channel == 2 ? audioDestination_ : destination_;
  // With a full socket buffer the datagram is dropped instead of stalling every sender behind the
  // lock.
  const ssize_t sent = sendTo_(mediaSocket_->descriptor(), wire.data(), wire.size(), MSG_DONTWAIT,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent < 0 || static_cast<std::size_t>(sent) != wire.size()) {
    // Saved before the strings and the signpost are made, as those calls may change errno. A short
    // send sets no errno and is reported as 0.
    const int error = sent < 0 ? errno : 0;
    platform::signpost::event("com.zyl.stream.apple", "HostVideo", "MediaSendDrop",
                              "channel=" + std::to_string(channel) + " errno=" + std::to_string(error));
    throw ZYLAppleHostError::streamStopped();
  }
}

}  // namespace zyl::core
