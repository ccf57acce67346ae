/*
 * Turns received datagrams into decoded frames, and losses into recovery requests. receive drops
 * what it may not take, lets handledAsPong claim the replies that give the round trip, and passes
 * the unsealed rest to the parity receiver, whose fragments go to handleMedia. That files each
 * under its frame and, once none is missing, has handleFrame compare the frame id with
 * lastFrameID_ and choose between decoding, dropping and asking for a key frame. The caller passes
 * in the time, so the silence, ping, key-request and statistics intervals all run on that one
 * clock.
 */
#include "stream-core/receiver/video_pipeline.hpp"

#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "stream-core/protocol/feedback.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/receiver/receiver_socket.hpp"

namespace zyl::core {
namespace {

// Media and pongs open on the same keyring lane; the channel number tells them apart, and each has
// a replay window of its own.
constexpr std::uint8_t kVideoChannel = 1;
constexpr std::uint8_t kPongChannel = 4;
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Sums in 64 bits before narrowing, so a full counter stays at 4,294,967,295 instead of wrapping
// to a small number. Callers pass positive amounts.
void addSaturating(std::uint32_t& counter, std::int64_t amount) {
  counter = static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{counter} + amount, kU32Max));
}

// Fits a count into a 16-bit report field: 70,000 becomes 65,535 and -1 becomes 0.
std::uint16_t clampU16(std::int64_t value) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535)); }

std::uint64_t micros(double seconds) { return seconds <= 0 ? 0 : static_cast<std::uint64_t>(seconds * 1e6); }

}  // namespace

// Both times start at `now`, so the host has the full 5 seconds to send its first data, and the
// first statistics come after 2 seconds at the earliest.
ZYLVideoPipeline::ZYLVideoPipeline(Settings settings, Stream& stream, std::shared_ptr<ZYLRenderTiming> renderTiming,
                                   double now)
    : settings_(std::move(settings)),
      stream_(stream),
      renderTiming_(std::move(renderTiming)),
      lastDataTime_(now),
      lastStatisticsTime_(now) {}

ZYLVideoPipeline::~ZYLVideoPipeline() = default;

// Media fragments and this session's keep-alives renew lastDataTime_, pongs do not: a host that
// only answers pings still counts as silent after 5 seconds.
std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::idle(double now) const {
  if (now - lastDataTime_ >= silenceLimit) return StopReason::hostSilent;
  return std::nullopt;
}

// Without a configured desktop address, every source is accepted.
bool ZYLVideoPipeline::sourceAccepted(const sockaddr_storage& source, socklen_t length) const {
  return !settings_.desktopAddress || isFromIPv4(source, length, *settings_.desktopAddress);
}

// True ends the datagram's way here; false sends it on to the media step in receive.
bool ZYLVideoPipeline::handledAsPong(std::span<std::uint8_t> datagram, double now) {
  // Hosts seal pongs on channel 4 even when the media is clear; a clear pong is still taken then.
  const bool sealedPongs = settings_.encrypted || settings_.protectedFeedback || hasMagic(datagram, "ZECP");
  ByteView pong = datagram;
  if (sealedPongs) {
    // The size is checked first because the channel is read from the fifth byte.
    if (datagram.size() < 5 || datagram[4] != kPongChannel || !settings_.keyring) return false;
    const auto opened = settings_.keyring->openInPlace(ZYLMediaKeyring::Lane::video, datagram, kPongChannel);
    if (!opened) return false;  // goes on to the media step, where it cannot open either
    // A replayed pong is used up without a new round trip, which its old timestamp would make too
    // long.
    if (!pongWindow_.accept(opened->sequence)) return true;
    pong = opened->plaintext;
  }
  const auto sent = ZYLFeedback::pongTimestamp(pong, settings_.token);
  // A clear datagram that is no pong may be media, so it goes on; a sealed one has already opened
  // on the pong channel and cannot be media.
  if (!sent) return sealedPongs;
  const auto nowMicros = micros(now);
  // A timestamp ahead of our clock would wrap in the unsigned subtraction, so the previous round
  // trip is kept instead.
  if (nowMicros >= *sent) roundTripMicros_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(nowMicros - *sent, kU32Max));
  return true;
}

std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::receive(ByteView datagram, const sockaddr_storage& source,
                                                                      socklen_t sourceLength, double now) {
  // Checked before the copy, which would otherwise run past the end of the slot.
  if (datagram.size() > ZYLReceiveSlots::slotSize) return std::nullopt;
  auto slot = slots().take();
  std::copy(datagram.begin(), datagram.end(), slot.data());
  return receive(std::move(slot), datagram.size(), source, sourceLength, now);
}

std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::receive(ZYLReceiveSlots::Handle slot, std::size_t size,
                                                                      const sockaddr_storage& source,
                                                                      socklen_t sourceLength, double now) {
  // The source is judged before anything is opened, so a datagram from elsewhere touches neither
  // replay window nor any timer.
  if (size > ZYLReceiveSlots::slotSize || !sourceAccepted(source, sourceLength)) return std::nullopt;
  const std::span<std::uint8_t> datagram(slot.data(), size);
  if (handledAsPong(datagram, now)) return std::nullopt;

  std::size_t offset = 0;
  std::size_t length = size;
  // With protected feedback alone, media may come sealed or clear, and the magic decides for each
  // datagram; with encryption on, a clear datagram is treated as sealed and fails to open.
  const bool sealed = settings_.encrypted || (settings_.protectedFeedback && hasMagic(datagram, "ZECP"));
  if (sealed) {
    if (!settings_.keyring) return std::nullopt;
    // Opened where it lies: the plaintext replaces the ciphertext in the slot.
    const auto opened = settings_.keyring->openInPlace(ZYLMediaKeyring::Lane::video, datagram, kVideoChannel);
    // The window is asked only after the datagram has opened, so a sequence number from one that
    // failed never enters it.
    if (!opened || !mediaWindow_.accept(opened->sequence)) return std::nullopt;
    // The parity receiver gets the whole slot, so it needs to know where in it the plaintext
    // starts.
    offset = static_cast<std::size_t>(opened->plaintext.data() - datagram.data());
    length = opened->plaintext.size();
  }
  const ByteView payload(slot.data() + offset, length);
  // A still screen sends keep-alives instead of video; they only prove the host is there.
  if (payload.size() == ZYLKeepAlive::wireSize) {
    // A payload of this size that does not parse, or carries another token, is still tried as
    // media below.
    if (const auto keepAlive = ZYLKeepAlive::parse(payload); keepAlive && keepAlive->sessionToken() == settings_.token) {
      lastDataTime_ = now;
      return std::nullopt;
    }
  }

  fragments_.clear();
  try {
    // The slot is given away here, so `payload` must not be read from this point on.
    parity_.collect(std::move(slot), offset, length, settings_.token, ZYLMediaStream::video, now, fragments_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::optional<StopReason> stop;
  for (auto& fragment : fragments_) {
    if (fragment.header.stream != ZYLMediaStream::video) continue;
    // A stop reason ends the loop at once; fragments left over from the same datagram are not
    // looked at.
    if ((stop = handleMedia(fragment, source, sourceLength, now))) break;
  }
  fragments_.clear();
  return stop;
}

// Finds the frame's assembly or opens one for it. The reference holds until the next call, since
// adding an entry can move the whole vector; lastAssembly_ is an index for the same reason.
ZYLFrameAssembly& ZYLVideoPipeline::assemblyFor(const ZYLMediaDatagramHeader& header) {
  // A frame's fragments come one after another: most find the last one used.
  if (lastAssembly_ < assemblies_.size() && assemblies_[lastAssembly_].inUse &&
      assemblies_[lastAssembly_].frameID == header.frameID) {
    return assemblies_[lastAssembly_];
  }
  ZYLFrameAssembly* free = nullptr;
  for (std::size_t i = 0; i < assemblies_.size(); ++i) {
    auto& assembly = assemblies_[i];
    if (assembly.inUse && assembly.frameID == header.frameID) {
      lastAssembly_ = i;
      return assembly;
    }
    // The search goes on after a free entry is found, because the frame may already be in a later
    // one.
    if (!assembly.inUse && !free) free = &assembly;
  }
  if (!free) free = &assemblies_.emplace_back();
  lastAssembly_ = static_cast<std::size_t>(free - assemblies_.data());
  free->inUse = true;
  ++assembliesInUse_;
  free->frameID = header.frameID;
  free->fragments.assign(header.fragmentCount, {});  // within the capacity a reused assembly kept
  free->missing = header.fragmentCount;
  // The fragment that opens the assembly sets the timestamp for the whole frame; later ones are
  // not compared with it.
  free->timestampMicros = header.timestampMicros;
  free->flags = 0;
  return *free;
}

// The slots held are the entries not missing: 10 fragments with 3 missing give back 7. This has to
// be worked out before the clear empties the list. Both callers pass an assembly in use.
void ZYLVideoPipeline::release(ZYLFrameAssembly& assembly) {
  assemblySlots_ -= assembly.fragments.size() - assembly.missing;
  assembly.fragments.clear();  // lets go of the slots, keeps the capacity
  if (assembly.inUse) --assembliesInUse_;
  assembly.inUse = false;
}

std::vector<std::uint32_t> ZYLVideoPipeline::assemblingFrames() const {
  std::vector<std::uint32_t> frames;
  for (const auto& assembly : assemblies_) {
    if (assembly.inUse) frames.push_back(assembly.frameID);
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::handleMedia(ZYLMediaFragment& media,
                                                                          const sockaddr_storage& source,
                                                                          socklen_t sourceLength, double now) {
  // Recorded when it changes, not per datagram: the stream stores it under its lock.
  if (sourceLength != feedbackLength_ || std::memcmp(&source, &feedbackAddress_, sourceLength) != 0) {
    stream_.recordFeedbackAddress(source, sourceLength);
    if (sourceLength <= sizeof(feedbackAddress_)) {
      std::memcpy(&feedbackAddress_, &source, sourceLength);
      feedbackLength_ = sourceLength;
    }
  }
  // Pings are paced by arriving fragments: the first fragment sends one at once, later ones when a
  // second has passed.
  if (!lastPingTime_ || now - *lastPingTime_ >= pingInterval) {
    stream_.sendPing();
    lastPingTime_ = now;
  }
  const ZYLMediaDatagramHeader& header = media.header;
  loss_.record(header.packetSequence);
  lastDataTime_ = now;

  ZYLFrameAssembly& assembly = assemblyFor(header);
  // The frame's first fragment fixed the count; one that states another is dropped, so that
  // `missing` keeps matching the list.
  if (assembly.fragments.size() != header.fragmentCount) return std::nullopt;
  auto& fragment = assembly.fragments[header.fragmentIndex];
  // Only the first copy of a fragment counts. With 1 of 4 missing, a repeat of one already here
  // replaces its slot and leaves `missing` at 1.
  if (!fragment.slot) {
    --assembly.missing;
    ++assemblySlots_;
  }
  fragment = {std::move(media.slot), media.offset, header.payloadLength};
  assembly.flags = static_cast<std::uint16_t>(assembly.flags | header.flags);

  if (assembly.missing != 0) {
    // This may release the very assembly just filled, if its id is the lowest, so `assembly` is
    // not used afterwards.
    trimAssemblies();
    return std::nullopt;
  }
  // The frame leaves assembly; its fragments stay in their slots until it is decoded.
  std::swap(complete_, assembly.fragments);
  // The swap left the assembly with the empty list from complete_, so release will find no slots
  // to subtract and they are taken off here.
  assemblySlots_ -= complete_.size();
  assembly.missing = 0;
  release(assembly);
  parts_.clear();
  for (const auto& piece : complete_) parts_.push_back(ByteView(piece.slot.data() + piece.offset, piece.length));
  // A reference recovery frame ends a wait for a key frame just as a key frame does.
  const bool keyFrame = (assembly.flags & (ZYLMediaDatagram::keyFrameFlag | ZYLMediaDatagram::referenceRecoveryFlag)) != 0;
  const auto stop = handleFrame(assembly.frameID, assembly.timestampMicros, keyFrame, now);
  // The views in parts_ point into these slots, so they are let go only once handleFrame has
  // returned.
  complete_.clear();
  parts_.clear();
  if (!stop) trimAssemblies();
  return stop;
}

// With frame 10 the last and 13 now complete, invalidation names 11 to 12, the frames in between.
void ZYLVideoPipeline::requestRecovery(std::uint32_t lastFrameID, std::uint32_t frameID) {
  if (settings_.supportsReferenceInvalidation) {
    stream_.sendReferenceInvalidation(lastFrameID + 1, frameID - 1);
  } else {
    stream_.sendIDR(frameID);
  }
}

// After a request at 10.0 s, a frame dropped at 10.3 s sends none and one dropped at 10.5 s sends
// the next.
void ZYLVideoPipeline::dropPath(std::uint32_t frameID, double now) {
  if (!lastKeyRequest_ || now - *lastKeyRequest_ >= keyRequestInterval) {
    stream_.sendIDR(frameID);
    lastKeyRequest_ = now;
  }
  awaitingFirstFrame_ = false;
}

// Works in three steps: judge the gap since lastFrameID_, hold back frames that cannot be decoded
// while a key frame is awaited, then decode. The gap step is skipped for the first frame, when
// lastFrameID_ means nothing yet.
std::optional<ZYLVideoPipeline::StopReason> ZYLVideoPipeline::handleFrame(std::uint32_t frameID,
                                                                          std::uint64_t timestampMicros, bool keyFrame,
                                                                          double now) {
  bool forgetKeyRequestOnSuccess = false;
  bool gapRecovered = false;
  if (!awaitingFirstFrame_) {
    // The signed difference survives the wrap of the ids: from 4,294,967,294 to 2 is a gap of 4.
    const auto g = static_cast<std::int32_t>(frameID - lastFrameID_);
    // A frame at or behind the last one handled comes too late for the decoder; it changes neither
    // lastFrameID_ nor the dropped count.
    if (g <= 0) {
      dropPath(frameID, now);
      return std::nullopt;
    }
    if (g >= 2 && !keyFrame) {
      // The frame itself is lost as well as those before it: from 10 to 13 counts 3.
      addSaturating(droppedFrames_, g);
      requestRecovery(lastFrameID_, frameID);
      pendingRecoveryStart_ = now;
      waitingForKeyFrame_ = true;
      // Starts the half second over, so the frames dropped next do not ask again right after this
      // request.
      lastKeyRequest_ = now;
      lastFrameID_ = frameID;
      awaitingFirstFrame_ = false;
      return std::nullopt;
    }
    if (g >= 2) {
      // Here the frame itself can be decoded, so from 10 to 13 counts only 2.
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
      // Moves on even though the frame is dropped; otherwise the next one would look like a gap
      // and be counted twice.
      lastFrameID_ = frameID;
      dropPath(frameID, now);
      return std::nullopt;
    }
    // Empty at the start of the stream, so the first key frame does not count as a recovery.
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
    taken = stream_.decode(parts_, timestampMicros);
  } catch (const std::exception&) {
    // Counts failures in a row, since a frame that decodes sets it back to 0; the third one stops
    // the stream.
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
  // The loss is over, so the next one may ask for a key frame at once instead of waiting out the
  // half second.
  if (forgetKeyRequestOnSuccess) lastKeyRequest_.reset();
  if (now - lastStatisticsTime_ >= statisticsInterval) {
    // Runs before lastStatisticsTime_ moves, because it measures the elapsed time from it.
    runStatistics(now);
    lastStatisticsTime_ = now;
  }
  return std::nullopt;
}

// Reading the queue and loss figures restarts their intervals, so a second call within one period
// would report almost nothing.
void ZYLVideoPipeline::runStatistics(double now) {
  const auto queue = stream_.queueSnapshot();
  const auto loss = loss_.snapshotAndReset();
  const auto audio = stream_.currentAudioSnapshot();
  const double elapsed = now - lastStatisticsTime_;
  // In thousandths of a frame per second: 120 frames in 2 seconds give 60,000, shown as 60.0 in
  // the statistics.
  const double measured =
      elapsed > 0 ? std::min(static_cast<double>(queue.renderedFrames) * 1000.0 / elapsed, double{kU32Max}) : 0.0;

  stream_.sendPerformance(static_cast<std::uint32_t>(std::lround(measured)), settings_.targetFPS,
                          clampU16(queue.inFlight), clampU16(queue.maximumInFlight), loss.loss);
  stream_.sendNetwork(roundTripMicros_, static_cast<std::uint32_t>(std::min<std::int64_t>(loss.received, kU32Max)),
                      static_cast<std::uint32_t>(std::min<std::int64_t>(loss.lost, kU32Max)), clampU16(queue.inFlight),
                      clampU16(static_cast<std::int64_t>(assembliesInUse_)));

  const auto drift = std::clamp<std::int64_t>(stream_.audioVideoDriftMicros(), std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max());
  ZYLStreamStatistics statistics;
  statistics.measuredFramesPerSecond = measured / 1000.0;
  statistics.targetFramesPerSecond = settings_.targetFPS;
  statistics.networkRoundTripMilliseconds = roundTripMicros_ / 1000.0;
  // The loss is in thousandths of a percent: 1,500 becomes 1.5.
  statistics.packetLossPercent = loss.loss / 1000.0;
  // Dropped and recovered frames are totals since the pipeline began, unlike the frame rate and
  // loss, which cover one interval.
  statistics.droppedVideoFrames = droppedFrames_;
  statistics.recoveredVideoFrames = recoveredFrames_;
  statistics.decoderQueue = queue.inFlight;
  statistics.maximumDecoderQueue = queue.maximumInFlight;
  statistics.audioBufferedFrames = audio.bufferedFrames;
  statistics.audioUnderruns = audio.underruns;
  statistics.audioVideoDriftMilliseconds = static_cast<double>(drift) / 1000.0;
  stream_.statistics(statistics);
}

// A ninth frame in assembly pushes out the lowest. Nothing is counted as dropped here; handleFrame
// sees the gap when a later frame completes.
void ZYLVideoPipeline::trimAssemblies() {
  // The lowest frame ids go first, until at most maximumAssemblies frames and
  // maximumAssemblySlots slots remain.
  while (assembliesInUse_ > maximumAssemblies || assemblySlots_ > maximumAssemblySlots) {
    ZYLFrameAssembly* lowest = nullptr;
    for (auto& assembly : assemblies_) {
      if (assembly.inUse && (!lowest || assembly.frameID < lowest->frameID)) lowest = &assembly;
    }
    if (!lowest) return;
    release(*lowest);
  }
}

}  // namespace zyl::core
