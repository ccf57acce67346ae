#include "stream-core/receiver/video_pipeline.hpp"

#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "stream-core/protocol/feedback.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/receiver/receiver_socket.hpp"

namespace zyl::core {
namespace {

constexpr std::uint8_t kVideoChannel = 1;
constexpr std::uint8_t kPongChannel = 4;
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

void addSaturating(std::uint32_t& counter, std::int64_t amount) {
  counter = static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{counter} + amount, kU32Max));
}

std::uint16_t clampU16(std::int64_t value) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535)); }

std::uint64_t micros(double seconds) { return seconds <= 0 ? 0 : static_cast<std::uint64_t>(seconds * 1e6); }

}  // namespace

ZYLVideoPipeline::ZYLVideoPipeline(Settings settings, Stream& stream, std::shared_ptr<ZYLRenderTiming> renderTiming,
                                   double now)
    : settings_(std::move(settings)),
      stream_(stream),
      renderTiming_(std::move(renderTiming)),
      lastDataTime_(now),
      lastStatisticsTime_(now) {}

ZYLVideoPipeline::~ZYLVideoPipeline() = default;

std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::idle(double now) const {
  if (now - lastDataTime_ >= silenceLimit) return StopReason::hostSilent;
  return std::nullopt;
}

bool ZYLVideoPipeline::sourceAccepted(const sockaddr_storage& source, socklen_t length) const {
  return !settings_.desktopAddress || isFromIPv4(source, length, *settings_.desktopAddress);
}

bool ZYLVideoPipeline::handledAsPong(ByteView datagram, double now) {
  // Hosts seal pongs on channel 4 even when the media is clear; a clear pong is still taken then.
  const bool sealedPongs = settings_.encrypted || settings_.protectedFeedback || hasMagic(datagram, "ZECP");
  ByteView pong = datagram;
  if (sealedPongs) {
    if (datagram.size() < 5 || datagram[4] != kPongChannel) return false;
    std::uint64_t sequence = 0;
    try {
      if (!settings_.keyring) return false;
      sequence = settings_.keyring->open(ZYLMediaKeyring::Lane::video, datagram, kPongChannel, opened_);
    } catch (const std::exception&) {
      return false;  // goes on to the media step, where it cannot open either
    }
    if (!pongWindow_.accept(sequence)) return true;
    pong = opened_;
  }
  const auto sent = ZYLFeedback::pongTimestamp(pong, settings_.token);
  if (!sent) return sealedPongs;
  const auto nowMicros = micros(now);
  if (nowMicros >= *sent) roundTripMicros_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(nowMicros - *sent, kU32Max));
  return true;
}

std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::receive(ByteView datagram, const sockaddr_storage& source,
                                                                      socklen_t sourceLength, double now) {
  if (!sourceAccepted(source, sourceLength)) return std::nullopt;
  if (handledAsPong(datagram, now)) return std::nullopt;

  ByteView payload = datagram;
  const bool sealed = settings_.encrypted || (settings_.protectedFeedback && hasMagic(datagram, "ZECP"));
  if (sealed) {
    if (!settings_.keyring) return std::nullopt;
    try {
      const auto sequence = settings_.keyring->open(ZYLMediaKeyring::Lane::video, datagram, kVideoChannel, opened_);
      if (!mediaWindow_.accept(sequence)) return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
    payload = opened_;
  }
  // A still screen sends keep-alives instead of video; they only prove the host is there.
  if (payload.size() == ZYLKeepAlive::wireSize) {
    if (const auto keepAlive = ZYLKeepAlive::parse(payload); keepAlive && keepAlive->sessionToken() == settings_.token) {
      lastDataTime_ = now;
      return std::nullopt;
    }
  }

  std::vector<ZYLMediaDatagram> datagrams;
  try {
    datagrams = parity_.mediaPackets(payload, settings_.token, ZYLMediaStream::video);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  for (auto& media : datagrams) {
    if (media.stream != ZYLMediaStream::video) continue;
    if (const auto stop = handleMedia(media, source, sourceLength, now)) return stop;
  }
  return std::nullopt;
}

std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::handleMedia(ZYLMediaDatagram& media,
                                                                          const sockaddr_storage& source,
                                                                          socklen_t sourceLength, double now) {
  stream_.recordFeedbackAddress(source, sourceLength);
  if (!lastPingTime_ || now - *lastPingTime_ >= pingInterval) {
    stream_.sendPing();
    lastPingTime_ = now;
  }
  loss_.record(media.packetSequence);
  lastDataTime_ = now;

  auto found = assemblies_.find(media.frameID);
  if (found == assemblies_.end()) {
    ZYLFrameAssembly assembly;
    assembly.fragments.resize(media.fragmentCount);
    assembly.missing = media.fragmentCount;
    assembly.timestampMicros = media.timestampMicros;
    found = assemblies_.emplace(media.frameID, std::move(assembly)).first;
  } else if (found->second.fragments.size() != media.fragmentCount) {
    return std::nullopt;
  }
  auto& assembly = found->second;
  auto& fragment = assembly.fragments[media.fragmentIndex];
  if (!fragment) --assembly.missing;
  fragment = std::move(media.payload);
  assembly.flags = static_cast<std::uint16_t>(assembly.flags | media.flags);

  if (assembly.missing != 0) {
    trimAssemblies();
    return std::nullopt;
  }
  frame_.clear();
  for (const auto& fragment : assembly.fragments) frame_.insert(frame_.end(), fragment->begin(), fragment->end());
  const auto timestamp = assembly.timestampMicros;
  const bool keyFrame = (assembly.flags & (ZYLMediaDatagram::keyFrameFlag | ZYLMediaDatagram::referenceRecoveryFlag)) != 0;
  const auto frameID = found->first;
  assemblies_.erase(found);
  const auto stop = handleFrame(frameID, timestamp, keyFrame, now);
  if (!stop) trimAssemblies();
  return stop;
}

void ZYLVideoPipeline::requestRecovery(std::uint32_t lastFrameID, std::uint32_t frameID) {
  if (settings_.supportsReferenceInvalidation) {
    stream_.sendReferenceInvalidation(lastFrameID + 1, frameID - 1);
  } else {
    stream_.sendIDR(frameID);
  }
}

void ZYLVideoPipeline::dropPath(std::uint32_t frameID, double now) {
  if (!lastKeyRequest_ || now - *lastKeyRequest_ >= keyRequestInterval) {
    stream_.sendIDR(frameID);
    lastKeyRequest_ = now;
  }
  awaitingFirstFrame_ = false;
}

std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::handleFrame(std::uint32_t frameID,
                                                                          std::uint64_t timestampMicros, bool keyFrame,
                                                                          double now) {
  bool forgetKeyRequestOnSuccess = false;
  bool gapRecovered = false;
  if (!awaitingFirstFrame_) {
    const auto g = static_cast<std::int32_t>(frameID - lastFrameID_);
    if (g <= 0) {
      dropPath(frameID, now);
      return std::nullopt;
    }
    if (g >= 2 && !keyFrame) {
      addSaturating(droppedFrames_, g);
      requestRecovery(lastFrameID_, frameID);
      pendingRecoveryStart_ = now;
      waitingForKeyFrame_ = true;
      lastKeyRequest_ = now;
      lastFrameID_ = frameID;
      awaitingFirstFrame_ = false;
      return std::nullopt;
    }
    if (g >= 2) {
      addSaturating(droppedFrames_, g - 1);
      requestRecovery(lastFrameID_, frameID);
      addSaturating(recoveredFrames_, 1);
      {
        std::lock_guard guard(renderTiming_->lock);
        renderTiming_->recoveryBegan = now;
      }
      pendingRecoveryStart_.reset();
      forgetKeyRequestOnSuccess = true;
      gapRecovered = true;
    }
  }

  if (!gapRecovered && waitingForKeyFrame_) {
    if (!keyFrame) {
      addSaturating(droppedFrames_, 1);
      lastFrameID_ = frameID;
      dropPath(frameID, now);
      return std::nullopt;
    }
    if (pendingRecoveryStart_) {
      addSaturating(recoveredFrames_, 1);
      {
        std::lock_guard guard(renderTiming_->lock);
        renderTiming_->recoveryBegan = *pendingRecoveryStart_;
      }
      pendingRecoveryStart_.reset();
      forgetKeyRequestOnSuccess = true;
    }
  }

  lastFrameID_ = frameID;
  bool taken = false;
  try {
    taken = stream_.decode(frame_, timestampMicros);
  } catch (const std::exception&) {
    ++decodeFailures_;
    stream_.invalidateDecoder();
    {
      std::lock_guard guard(renderTiming_->lock);
      renderTiming_->recoveryBegan = now;
    }
    stream_.sendIDR(frameID + 1);
    if (decodeFailures_ >= maximumDecodeFailures) return StopReason::decoderRejected;
    addSaturating(droppedFrames_, 1);
    pendingRecoveryStart_ = now;
    awaitingFirstFrame_ = false;
    waitingForKeyFrame_ = true;
    lastKeyRequest_ = now;
    return std::nullopt;
  }
  if (!taken) {
    // The decoder is too far behind: this frame is lost to it, and the ones
    // after it refer to it, so the stream waits for a key frame.
    addSaturating(droppedFrames_, 1);
    if (!pendingRecoveryStart_) pendingRecoveryStart_ = now;
    waitingForKeyFrame_ = true;
    dropPath(frameID, now);
    return std::nullopt;
  }
  decodeFailures_ = 0;
  waitingForKeyFrame_ = false;
  awaitingFirstFrame_ = false;
  if (forgetKeyRequestOnSuccess) lastKeyRequest_.reset();
  if (now - lastStatisticsTime_ >= statisticsInterval) {
    runStatistics(now);
    lastStatisticsTime_ = now;
  }
  return std::nullopt;
}

void ZYLVideoPipeline::runStatistics(double now) {
  const auto queue = stream_.queueSnapshot();
  const auto loss = loss_.snapshotAndReset();
  const auto audio = stream_.currentAudioSnapshot();
  const double elapsed = now - lastStatisticsTime_;
  const double measured =
      elapsed > 0 ? std::min(static_cast<double>(queue.renderedFrames) * 1000.0 / elapsed, double{kU32Max}) : 0.0;

  stream_.sendPerformance(static_cast<std::uint32_t>(std::lround(measured)), settings_.targetFPS,
                          clampU16(queue.inFlight), clampU16(queue.maximumInFlight), loss.loss);
  stream_.sendNetwork(roundTripMicros_, static_cast<std::uint32_t>(std::min<std::int64_t>(loss.received, kU32Max)),
                      static_cast<std::uint32_t>(std::min<std::int64_t>(loss.lost, kU32Max)), clampU16(queue.inFlight),
                      clampU16(static_cast<std::int64_t>(assemblies_.size())));

  const auto drift = std::clamp<std::int64_t>(stream_.audioVideoDriftMicros(), std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max());
  ZYLStreamStatistics statistics;
  statistics.measuredFramesPerSecond = measured / 1000.0;
  statistics.targetFramesPerSecond = settings_.targetFPS;
  statistics.networkRoundTripMilliseconds = roundTripMicros_ / 1000.0;
  statistics.packetLossPercent = loss.loss / 1000.0;
  statistics.droppedVideoFrames = droppedFrames_;
  statistics.recoveredVideoFrames = recoveredFrames_;
  statistics.decoderQueue = queue.inFlight;
  statistics.maximumDecoderQueue = queue.maximumInFlight;
  statistics.audioBufferedFrames = audio.bufferedFrames;
  statistics.audioUnderruns = audio.underruns;
  statistics.audioVideoDriftMilliseconds = static_cast<double>(drift) / 1000.0;
  stream_.statistics(statistics);
}

void ZYLVideoPipeline::trimAssemblies() {
  while (assemblies_.size() > maximumAssemblies) assemblies_.erase(assemblies_.begin());
}

}  // namespace zyl::core
