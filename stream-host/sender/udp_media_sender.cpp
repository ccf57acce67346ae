/*
 * Cuts each video frame or audio packet into media datagrams and sends them as shards of a parity
 * block. Video passes through sendVideo, sendBlock, sendFECShard and sendDatagram, and a block's
 * data shards are sent before its parity is computed. Audio sends each packet at once and adds
 * parity when its block fills. Both streams share sendFECShard, which wraps, seals and, for video,
 * paces. Sequences, block numbers and shard buffers carry over from call to call, so each stream
 * works under its own lock.
 */
#include "stream-host/sender/udp_media_sender.hpp"

#include <netinet/ip.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fec/forward_error_correction.hpp"
#include "fec/parity_envelope.hpp"
#include "platform/clock.hpp"
#include "stream-host/profile/packet.hpp"
#include "stream-host/profile/protocol_error.hpp"

namespace zyl::host {
namespace {

constexpr std::uint16_t kParityFlag = 0x1000;
// Leaves 105 - 64 = 41 bytes for a media datagram once kShardOverhead is taken off, and keeps that
// subtraction in the constructor from going below zero.
constexpr std::uint16_t kSmallestMaxDatagram = 105;
constexpr std::size_t kVideoBlock = fec::kMaxDataShards;
constexpr int kMaxVideoParity = fec::kMaxParityShards;
constexpr int kAudioDataShards = 4;
constexpr int kAudioParityShards = 2;
constexpr int kVideoStream = 1;
constexpr int kAudioStream = 2;

std::uint64_t now() { return static_cast<std::uint64_t>(platform::monotonicNow().count()); }

platform::UniqueFd openSocket(const char* failure) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!socket) throw ZYLProtocolError::socket(failure);
  return socket;
}

void setOption(int socket, int level, int name, int value) {
  // Best effort: a smaller buffer or no marking still sends.
  (void)::setsockopt(socket, level, name, &value, sizeof value);
}

sockaddr_in address(in_addr peer, std::uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_addr = peer;
  result.sin_port = htons(port);
  return result;
}

// A full send buffer fails at once on a non-blocking socket with EAGAIN or EWOULDBLOCK, and a full
// device queue can give ENOBUFS. These feed the pressure gauge; other errors do not.
bool isBackpressure(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS; }

}  // namespace

// Where one send call's time went.
struct UDPMediaSender::TransportTiming {
  std::uint64_t fec = 0;
  // Covers the envelope wrapping as well as the sealing, so it grows on an unencrypted session
  // too.
  std::uint64_t encryption = 0;
  std::uint64_t pacing = 0;
  std::uint64_t socket = 0;
  std::int64_t backpressureEvents = 0;

  void into(SendResult& result) const {
    result.fecNanoseconds = fec;
    result.encryptionNanoseconds = encryption;
    result.pacingNanoseconds = pacing;
    result.socketNanoseconds = socket;
    result.backpressureEvents = backpressureEvents;
  }
};

// Both divisions take targetFPS as at least 1, so a zero or negative rate gives a budget of one
// second; 60 gives 16,666,666 ns. A throw from the body still closes the sockets already opened,
// because the members own them.
UDPMediaSender::UDPMediaSender(in_addr peer, const ZYLCapability& capability,
                               std::shared_ptr<ZYLMediaSessionCrypto> crypto, int videoFECPercentage, int targetFPS,
                               std::int64_t wireBitrateMbps)
    : videoPacer_(ZYLPacketPacer::forWireRate(wireBitrateMbps)),
      pressureGauge_(1'000'000'000 / static_cast<std::uint64_t>(std::max(targetFPS, 1))),
      feedbackReader_(capability.sessionToken),
      crypto_(std::move(crypto)),
      capability_(capability),
      packetCapability_(capability),
      videoFECPercentage_(std::clamp(videoFECPercentage, 0, 255)),
      frameBudgetNanoseconds_(1'000'000'000 / static_cast<std::uint64_t>(std::max(targetFPS, 1))) {
  socket_ = openSocket("Gagal membuka socket media");
  audioSocket_ = openSocket("Gagal membuka socket audio");
  if ((capability.flags & kParityFlag) == 0 || capability.maxDatagram < kSmallestMaxDatagram) {
    throw ZYLProtocolError::invalidCapability();
  }
  destination_ = address(peer, capability.videoPort);
  audioDestination_ = address(peer, capability.audioPort);
  // With maxDatagram 1200 a shard holds 1136 bytes, and the envelope (32) and the seal (32) bring
  // it back to 1200.
  packetCapability_.maxDatagram = static_cast<std::uint16_t>(capability.maxDatagram - kShardOverhead);

  setOption(socket_.get(), SOL_SOCKET, SO_SNDBUF, kVideoSendBuffer);
  setOption(audioSocket_.get(), SOL_SOCKET, SO_SNDBUF, kAudioSendBuffer);
  setOption(audioSocket_.get(), IPPROTO_IP, IP_TOS, kAudioTypeOfService);

  // Sized once for the largest block, since sendBlock and sendAudio index into these buffers
  // without growing them.
  const std::size_t shardSize = packetCapability_.maxDatagram;
  paddedBlock_.resize(kVideoBlock * shardSize);
  parityBlock_.resize(static_cast<std::size_t>(kMaxVideoParity) * shardSize);
  audioPadded_.resize(kAudioDataShards * shardSize);
  audioParity_.resize(kAudioParityShards * shardSize);
  for (ShardBuffers* buffers : {&videoBuffers_, &audioBuffers_}) {
    buffers->envelope.resize(fec::kParityEnvelopeHeaderSize + shardSize);
  }
}

UDPMediaSender::~UDPMediaSender() = default;

UDPMediaSender::SendResult UDPMediaSender::sendVideo(core::ByteView frame, std::uint32_t frameID,
                                                     std::uint64_t timestampMicros, bool keyFrame) {
  std::lock_guard video(videoLock_);
  const std::uint64_t started = now();
  TransportTiming timing;
  SendResult result;
  // Copied before the cut, so that dropByImpairment can work out a datagram's sequence from its
  // position in the frame.
  const std::uint32_t firstSequence = packetSequence_;
  const std::vector<core::Bytes> datagrams =
      ZYLPacket::videoDatagrams(frame, frameID, packetSequence_, timestampMicros, keyFrame, packetCapability_);
  // A frame of 70 datagrams becomes blocks of 32, 32 and 6. The block number moves on even when
  // sends fail, so a number is not reused until the counter wraps.
  for (std::size_t first = 0; first < datagrams.size(); first += kVideoBlock) {
    const std::size_t count = std::min(kVideoBlock, datagrams.size() - first);
    sendBlock(datagrams, first, count, firstSequence, keyFrame, result, timing);
    ++videoFECBlock_;
  }
  timing.into(result);
  // The elapsed time spans cutting, encoding, pacing sleeps and socket calls. The poll comes
  // afterwards, so handling feedback does not count as send time.
  updateHostPressure(now() - started, timing.backpressureEvents);
  pollFeedback();
  return result;
}

void UDPMediaSender::sendBlock(const std::vector<core::Bytes>& datagrams, std::size_t first, std::size_t count,
                               std::uint32_t firstSequence, bool keyFrame, SendResult& result,
                               TransportTiming& timing) {
  const int dataCount = static_cast<int>(count);
  // Rounds up, so a percentage above zero gives at least one parity shard: 10 data shards at 25%
  // give (250 + 99) / 100 = 3, while 0% gives 99 / 100 = 0. The cap keeps parity[] and
  // parityBlock_ within bounds.
  const int parityCount = std::min((dataCount * videoFECPercentage_ + 99) / 100, kMaxVideoParity);
  const std::size_t shardSize = packetCapability_.maxDatagram;
  const Shard block{kVideoStream, videoFECBlock_, dataCount, parityCount, 0, static_cast<int>(shardSize)};

  for (std::size_t i = 0; i < count; ++i) {
    const core::Bytes& datagram = datagrams[first + i];
    std::uint8_t* padded = paddedBlock_.data() + i * shardSize;
    // Encoding works on shards of equal length, so each datagram gets a slot filled up with zeros,
    // which also overwrite what an earlier block left there. The datagram itself is sent without
    // the padding. The copy relies on packetCapability_ having kept it within shardSize.
    std::copy(datagram.begin(), datagram.end(), padded);
    std::fill(padded + datagram.size(), padded + shardSize, 0);
    // Decided after the copy, so the parity covers a dropped shard just as it would one lost on
    // the network.
    if (dropByImpairment(firstSequence, first + i, keyFrame)) {
      ++result.injectedDrops;
      continue;
    }
    Shard shard = block;
    shard.index = static_cast<int>(i);
    const std::int64_t sent = sendFECShard(datagram, shard, videoBuffers_, timing);
    if (sent > 0) {
      result.bytes += sent;
      ++result.datagrams;
    }
  }
  if (parityCount == 0) return;

  const std::uint64_t fecStarted = now();
  std::uint8_t* data[kVideoBlock];
  std::uint8_t* parity[kMaxVideoParity];
  for (std::size_t i = 0; i < count; ++i) data[i] = paddedBlock_.data() + i * shardSize;
  for (int j = 0; j < parityCount; ++j) parity[j] = parityBlock_.data() + static_cast<std::size_t>(j) * shardSize;
  const bool encoded = fec::ZYLForwardErrorCorrection::encodeInto(
      std::span<const std::uint8_t* const>(data, count), std::span<std::uint8_t* const>(parity, parityCount), shardSize);
  timing.fec += now() - fecStarted;
  // The data shards have already been sent, so a failed encoding costs the block only its parity.
  if (!encoded) return;

  for (int j = 0; j < parityCount; ++j) {
    Shard shard = block;
    // Parity indices continue after the data: a block of 6 data shards numbers its parity from 6.
    shard.index = dataCount + j;
    const std::int64_t sent = sendFECShard(core::ByteView(parity[j], shardSize), shard, videoBuffers_, timing);
    if (sent > 0) {
      result.bytes += sent;
      ++result.datagrams;
    }
  }
}

// Also ends the impairment: the first call at or past the end time removes it, even for a key
// frame. Until then key frames pass untouched, and the test for zero keeps the modulo below from
// dividing by zero.
bool UDPMediaSender::dropByImpairment(std::uint32_t firstSequence, std::size_t position, bool keyFrame) {
  std::lock_guard recovery(recoveryLock_);
  if (!videoImpairment_) return false;
  const VideoImpairment& impairment = *videoImpairment_;
  const std::uint64_t time = now();
  const double elapsed =
      time > videoImpairmentStarted_ ? static_cast<double>(time - videoImpairmentStarted_) / 1e9 : 0;
  const double end = impairment.delaySeconds + impairment.durationSeconds;
  if (elapsed >= end) {
    videoImpairment_.reset();
    return false;
  }
  if (keyFrame || elapsed < impairment.delaySeconds || impairment.dropEvery == 0) return false;
  // The datagram's media sequence + 1, wrapping like the sequence.
  const std::uint32_t ordinal = firstSequence + 1 + static_cast<std::uint32_t>(position);
  // With dropEvery 10, a frame starting at sequence 95 loses the datagram at position 4, because
  // 95 + 1 + 4 = 100.
  return ordinal % impairment.dropEvery == 0;
}

UDPMediaSender::SendResult UDPMediaSender::sendAudio(core::ByteView packet, std::uint32_t frameID,
                                                     std::uint64_t timestampMicros, std::uint16_t samplesPerChannel) {
  std::lock_guard audio(audioLock_);
  SendResult result;
  const auto datagram = ZYLPacket::audioDatagram(packet, frameID, audioPacketSequence_, timestampMicros,
                                                 samplesPerChannel, packetCapability_);
  // Returning before audioFECCount_ moves keeps a packet that yields no datagram from taking a
  // slot in the block.
  if (!datagram) return result;

  TransportTiming timing;
  const std::size_t shardSize = packetCapability_.maxDatagram;
  const int index = audioFECCount_++;
  std::uint8_t* padded = audioPadded_.data() + static_cast<std::size_t>(index) * shardSize;
  std::copy(datagram->begin(), datagram->end(), padded);
  std::fill(padded + datagram->size(), padded + shardSize, 0);

  const Shard block{kAudioStream, audioFECBlock_, kAudioDataShards, kAudioParityShards, index,
                    static_cast<int>(shardSize)};
  const auto count = [&](std::int64_t sent) {
    if (sent <= 0) return;
    result.bytes += sent;
    ++result.datagrams;
  };
  // The packet does not wait for its block to fill. If this send fails, the padded copy stays in
  // the block and the parity still covers it.
  count(sendFECShard(*datagram, block, audioBuffers_, timing));

  if (audioFECCount_ == kAudioDataShards) {
    const std::uint8_t* data[kAudioDataShards];
    std::uint8_t* parity[kAudioParityShards];
    for (int i = 0; i < kAudioDataShards; ++i) data[i] = audioPadded_.data() + static_cast<std::size_t>(i) * shardSize;
    for (int j = 0; j < kAudioParityShards; ++j) {
      parity[j] = audioParity_.data() + static_cast<std::size_t>(j) * shardSize;
    }
    if (fec::ZYLForwardErrorCorrection::encodeInto(data, parity, shardSize)) {
      for (int j = 0; j < kAudioParityShards; ++j) {
        Shard shard = block;
        // The two parity shards take indices 4 and 5, after data indices 0 to 3.
        shard.index = kAudioDataShards + j;
        count(sendFECShard(core::ByteView(parity[j], shardSize), shard, audioBuffers_, timing));
      }
    }
    // The block closes even when encoding fails; otherwise the next packet would get index 4, past
    // the end of audioPadded_.
    audioFECCount_ = 0;
    ++audioFECBlock_;
  }
  return result;
}

// Returns the bytes handed to the socket, or a negative value when wrapping, sealing, the size
// check or the send fails. Callers count only positive results, so one failed shard does not stop
// the rest. The caller must hold the lock of the stream owning the buffers, because the datagram
// is a view into them until the send returns.
std::int64_t UDPMediaSender::sendFECShard(core::ByteView shard, const Shard& where, ShardBuffers& buffers,
                                          TransportTiming& timing) {
  const std::uint64_t wrapStarted = now();
  const fec::ParityEnvelopeFields fields{
      .stream = where.stream,
      .sessionToken = capability_.sessionToken,
      .block = where.block,
      .dataCount = where.dataCount,
      .parityCount = where.parityCount,
      .index = where.index,
      .shardSize = where.shardSize,
  };
  if (buffers.envelope.size() < fec::kParityEnvelopeHeaderSize + shard.size()) {
    buffers.envelope.resize(fec::kParityEnvelopeHeaderSize + shard.size());
  }
  const std::ptrdiff_t wrapped = fec::wrapParityEnvelope(fields, shard, buffers.envelope);
  if (wrapped < 0) return -1;
  core::ByteView datagram(buffers.envelope.data(), static_cast<std::size_t>(wrapped));

  if (crypto_->encrypted()) {
    ZYLPacketCipher& cipher = where.stream == kVideoStream ? crypto_->video : crypto_->audio;
    try {
      cipher.seal(datagram, buffers.sealed);
    } catch (const std::exception&) {
      return -1;
    }
    datagram = buffers.sealed;
  }
  // Measured on the final bytes, since sealing lengthens the datagram.
  if (datagram.size() > capability_.maxDatagram) return -1;
  timing.encryption += now() - wrapStarted;

  if (where.stream == kVideoStream) {
    const std::uint64_t pacingStarted = now();
    // A wait of zero sends at once. The sleep runs with videoLock_ held, so keep-alives and
    // captureResumed wait behind a paced frame, while audio goes on under its own lock.
    if (const std::uint64_t waitMicros = videoPacer_.schedule(datagram.size(), pacingStarted)) {
      platform::sleepFor(std::chrono::microseconds(waitMicros));
    }
    timing.pacing += now() - pacingStarted;
    const std::int64_t sent = sendDatagram(socket_.get(), destination_, datagram, timing);
    // Only a datagram the socket accepted counts as activity, so after refused sends a keep-alive
    // can still fall due.
    if (sent >= 0) lastVideoDatagramSent_ = now();
    return sent;
  }
  return sendDatagram(audioSocket_.get(), audioDestination_, datagram, timing);
}

std::int64_t UDPMediaSender::sendDatagram(int socket, const sockaddr_in& to, core::ByteView bytes,
                                          TransportTiming& timing) {
  const std::uint64_t started = now();
  const ssize_t sent =
      ::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Saved before the clock is read, because a later library call may overwrite errno. A refused
  // datagram is not retried; the caller just gets the negative result.
  const int error = errno;
  timing.socket += now() - started;
  if (sent < 0 && isBackpressure(error)) ++timing.backpressureEvents;
  return sent;
}

void UDPMediaSender::sendVideoKeepAliveIfIdle(std::uint64_t intervalNanoseconds) {
  std::lock_guard video(videoLock_);
  const std::uint64_t time = now();
  // When video was sent recently this returns without a poll; sendVideo does its own after each
  // frame.
  if (lastVideoDatagramSent_ != 0 && time - lastVideoDatagramSent_ < intervalNanoseconds) return;
  // Declared outside the try block because datagram may still view it when it is sent below.
  core::Bytes keepAlive;
  core::ByteView datagram;
  try {
    keepAlive = ZYLPacket::keepAlive(capability_.sessionToken);
    datagram = keepAlive;
    if (crypto_->encrypted()) {
      crypto_->video.seal(keepAlive, videoBuffers_.sealed);
      datagram = videoBuffers_.sealed;
    }
  } catch (const std::exception&) {
    return;  // nothing to send this time
  }
  TransportTiming unused;
  if (sendDatagram(socket_.get(), destination_, datagram, unused) >= 0) lastVideoDatagramSent_ = now();
  pollFeedback();
}

// Runs under videoLock_, which guards the gauge. pressureLock_ covers only the stored result, so
// latestHostPressure() does not have to wait out a frame's pacing.
void UDPMediaSender::updateHostPressure(std::uint64_t elapsed, std::int64_t backpressureEvents) {
  const HostTransportPressure pressure = pressureGauge_.update(elapsed, backpressureEvents, now());
  std::lock_guard guard(pressureLock_);
  latestHostPressure_ = pressure;
}

HostTransportPressure UDPMediaSender::latestHostPressure() const {
  std::lock_guard guard(pressureLock_);
  return latestHostPressure_;
}

// Takes recoveryLock_ and not videoLock_, so the encoder can get its answer while a frame is being
// paced.
bool UDPMediaSender::takeRecoveryRequest() {
  std::lock_guard recovery(recoveryLock_);
  return recoveryGate_.take(now());
}

void UDPMediaSender::captureResumed() {
  std::lock_guard video(videoLock_);
  videoPacer_.restart(now());
  bool report = false;
  {
    std::lock_guard recovery(recoveryLock_);
    report = recoveryGate_.resume();
  }
  // recoveryLock_ is free again here, so the handler may call takeRecoveryRequest() without
  // deadlock.
  if (report) deliver(ZYLTransportFeedback{ZYLTransportFeedback::Recovery{}});
}

// Waits for a running video send to finish, so the previous handler is no longer called once this
// returns. A handler must not call it: videoLock_ is held at that point and is not recursive.
void UDPMediaSender::setOnFeedback(FeedbackHandler handler) {
  std::lock_guard video(videoLock_);
  onFeedback_ = std::move(handler);
}

// Installing the same impairment again restarts its delay, because the start time is stamped anew.
void UDPMediaSender::setVideoImpairment(std::optional<VideoImpairment> impairment) {
  std::lock_guard recovery(recoveryLock_);
  videoImpairment_ = impairment;
  videoImpairmentStarted_ = now();
}

// An impairment past its end is still returned until the next video data datagram makes
// dropByImpairment remove it.
std::optional<UDPMediaSender::VideoImpairment> UDPMediaSender::videoImpairment() const {
  std::lock_guard recovery(recoveryLock_);
  return videoImpairment_;
}

// Gives a copy taken under the lock. Like clientClockOffsetMicros(), it must not be called from
// the feedback handler, which already runs with videoLock_ held.
ZYLPacketPacer UDPMediaSender::videoPacer() const {
  std::lock_guard video(videoLock_);
  return videoPacer_;
}

std::optional<std::int64_t> UDPMediaSender::clientClockOffsetMicros() const {
  std::lock_guard video(videoLock_);
  return feedbackReader_.clientClockOffsetMicros();
}

// The caller holds videoLock_, which guards onFeedback_. With no handler set, the feedback is
// discarded.
void UDPMediaSender::deliver(const ZYLTransportFeedback& feedback) {
  if (onFeedback_) onFeedback_(feedback);
}

}  // namespace zyl::host
