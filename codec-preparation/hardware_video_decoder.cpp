/*
 * Feeds access units to a lazily created decode session and passes the finished pictures to the
 * owner's output. A decode call finds the NAL units (H.264 and HEVC only), opens a session if none
 * exists, books the frame into flight and submits it under a numeric reference. The session
 * answers later with that reference, which frameDecoded trades for the caller's timestamp. lock_
 * guards the session and its format, metricsLock_ the counters and cells. Where both are held,
 * lock_ is taken first; the answering path takes only metricsLock_, so frames can finish while
 * decode or invalidate holds lock_.
 */
#include "codec-preparation/hardware_video_decoder.hpp"

#include <algorithm>
#include <limits>

#include "codec-preparation/av1_configuration.hpp"
#include "codec-preparation/impl/parameter_set_records.hpp"

namespace zyl::codec {
namespace {

constexpr std::uint64_t kLargestTimestamp = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The byte at `offset` of the joined parts.
std::uint8_t byteAt(AccessUnitParts parts, std::size_t offset) {
  // The offset is made relative to each part in turn: with parts of 3 and 5 bytes, offset 4 skips
  // the first part and reads index 1 of the second. Empty parts are passed over.
  for (const auto& part : parts) {
    if (offset < part.size()) return part[offset];
    offset -= part.size();
  }
  // An offset past the end reads as zero, which gives unit type 0, a type that no caller looks
  // for.
  return 0;
}

std::vector<std::uint8_t> unitBytes(AccessUnitParts parts, const NalRange& unit) {
  return joinedBytes(parts, unit.offset, unit.length);
}

// The first unit whose type (read from its first byte by `typeOf`) is `type`.
template <typename TypeOf>
const NalRange* firstOfType(AccessUnitParts parts, std::span<const NalRange> units, int type, TypeOf typeOf) {
  // The result points into `units`, so it is valid only while that list is unchanged.
  for (const NalRange& unit : units)
    if (typeOf(byteAt(parts, unit.offset)) == type) return &unit;
  return nullptr;
}

bool fitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

ZYLHardwareVideoDecoder::ZYLHardwareVideoDecoder(std::uint8_t codec, std::int64_t width, std::int64_t height, bool hdr,
                                                 bool chroma444,
                                                 std::optional<platform::ColorAttachments> formatExtensions,
                                                 Output output, DecodeSessionFactory sessions)
    : codec_(codec),
      width_(width),
      height_(height),
      hdr_(hdr),
      chroma444_(chroma444),
      formatDescriptionExtensions_(std::move(formatExtensions)),
      output_(std::move(output)),
      sessions_(std::move(sessions)) {}

ZYLHardwareVideoDecoder::~ZYLHardwareVideoDecoder() { invalidate(); }

platform::FourCC ZYLHardwareVideoDecoder::outputFormat() const {
  if (hdr_) return platform::kPixelFormatX420;
  if (chroma444_) return platform::kPixelFormatBGRA;
  return platform::kPixelFormat420v;
}

bool ZYLHardwareVideoDecoder::decode(std::span<const std::uint8_t> accessUnit, std::uint64_t timestampMicros) {
  const std::span<const std::uint8_t> whole[] = {accessUnit};
  return decode(AccessUnitParts(whole), timestampMicros);
}

bool ZYLHardwareVideoDecoder::decode(AccessUnitParts parts, std::uint64_t timestampMicros) {
  if (codec_ != kCodecH264 && codec_ != kCodecHEVC && codec_ != kCodecAV1)
    throw ZYLHardwareDecoderError::unsupportedFormat();
  // Reused per thread: splitting allocates nothing once warmed up.
  thread_local std::vector<NalRange> units;
  // Clearing keeps the capacity but drops the units of the previous call on this thread. For AV1
  // the list stays empty.
  units.clear();
  if (codec_ != kCodecAV1) {
    nalUnits(parts, units);
    if (units.empty()) throw ZYLHardwareDecoderError::unsupportedFormat();
  }
  const std::size_t size = joinedSize(parts);

  std::lock_guard lock(lock_);
  if (!session_) {
    if (codec_ == kCodecH264) {
      // The type is the low five bits of the H.264 header: 0x67 gives 7 (SPS) and 0x68 gives 8
      // (PPS).
      const auto type = [](std::uint8_t first) { return first & 0x1F; };
      // Until both sets arrive in one unit, input is skipped without an error: the result is true,
      // yet nothing enters flight and no picture will follow.
      if (!firstOfType(parts, units, 7, type) || !firstOfType(parts, units, 8, type)) return true;
    } else if (codec_ == kCodecHEVC) {
      // HEVC keeps the type in the six bits above the lowest one: 0x40 gives 32 (VPS), 0x42 gives
      // 33 (SPS) and 0x44 gives 34 (PPS).
      const auto type = [](std::uint8_t first) { return (first >> 1) & 0x3F; };
      if (!firstOfType(parts, units, 32, type) || !firstOfType(parts, units, 33, type) ||
          !firstOfType(parts, units, 34, type))
        return true;
    }
    createSession(parts, units);
    if (!session_) throw ZYLHardwareDecoderError::unsupportedFormat();
  }
  if (!format_) throw ZYLHardwareDecoderError::unsupportedFormat();
  // The presentation time is a signed count of microseconds.
  if (timestampMicros > kLargestTimestamp) throw ZYLHardwareDecoderError::unsupportedFormat();
  const auto presentation = platform::MediaTime::microseconds(static_cast<std::int64_t>(timestampMicros));
  // Refused before anything is copied. Only decode adds to the frames in
  // flight, under `lock_`, so they can only have become fewer by the entry.
  if (atBound(size)) return false;
  // Built before the frame is counted, so an exception here leaves the counters untouched.
  CompressedBlock block = compressedBlock(parts, codec_, units);
  // The cell must exist before the session sees the frame, because the answer can arrive on the
  // session's thread before decodeFrame returns; without a cell that picture would be discarded.
  const std::uint64_t reference = enterFlight(timestampMicros, size);
  const std::int32_t status = session_->decodeFrame(std::move(block), presentation, reference);
  if (status != 0) {
    // A refused frame is taken out of flight again, or it would use up a place in the bound until
    // invalidate.
    leaveFlight(reference);
    throw ZYLHardwareDecoderError::decoderUnavailable(status);
  }
  return true;
}

bool ZYLHardwareVideoDecoder::atBound(std::size_t size) {
  std::lock_guard metrics(metricsLock_);
  // The cells count too: a picture the session could not match ends a frame
  // in the count but leaves its cell, and the cells must stay bounded.
  const auto frames = std::max<std::int64_t>(inFlightFrames_, static_cast<std::int64_t>(cells_.size()));
  // The byte bound is 67,108,864. With 40 MiB in flight a 30 MiB frame is refused, while with
  // nothing in flight even a 70 MiB frame passes.
  return frames >= maximumInFlightFrames ||
         (frames > 0 && inFlightBytes_ + static_cast<std::int64_t>(size) > maximumInFlightBytes);
}

std::uint64_t ZYLHardwareVideoDecoder::enterFlight(std::uint64_t timestampMicros, std::size_t size) {
  const auto bytes = static_cast<std::int64_t>(size);
  std::lock_guard metrics(metricsLock_);
  // References are not restarted by invalidate, so a late answer cannot be mistaken for a newer
  // frame.
  const std::uint64_t reference = nextCell_++;
  cells_.emplace(reference, Cell{timestampMicros, bytes});
  ++inFlightFrames_;
  inFlightBytes_ += bytes;
  maximumInFlightFrames_ = std::max(maximumInFlightFrames_, inFlightFrames_);
  return reference;
}

std::optional<std::uint64_t> ZYLHardwareVideoDecoder::leaveFlight(std::optional<std::uint64_t> reference) {
  std::lock_guard metrics(metricsLock_);
  if (!reference) {
    // A picture the session could not match to a frame still ends one.
    inFlightFrames_ = std::max<std::int64_t>(inFlightFrames_ - 1, 0);
    return std::nullopt;
  }
  const auto cell = cells_.find(*reference);
  if (cell == cells_.end()) return std::nullopt;  // answered already, or after an invalidate
  // The floor matters after an unmatched picture: with one frame in flight it lowers the count to
  // 0, and the frame's own answer would then make it -1.
  inFlightFrames_ = std::max<std::int64_t>(inFlightFrames_ - 1, 0);
  const auto timestamp = cell->second.timestampMicros;
  inFlightBytes_ = std::max<std::int64_t>(inFlightBytes_ - cell->second.bytes, 0);
  cells_.erase(cell);
  return timestamp;
}

// For H.264 and HEVC the caller must have checked that every parameter set is present, since the
// lookups are dereferenced directly.
void ZYLHardwareVideoDecoder::createSession(AccessUnitParts accessUnit, std::span<const NalRange> units) {
  DecodeFormatDescription format;
  format.width = static_cast<std::int32_t>(width_);
  format.height = static_cast<std::int32_t>(height_);
  if (codec_ == kCodecH264) {
    const auto type = [](std::uint8_t first) { return first & 0x1F; };
    format.codec = SessionCodec::h264;
    format.extradata = impl::avcConfiguration(unitBytes(accessUnit, *firstOfType(accessUnit, units, 7, type)),
                                              unitBytes(accessUnit, *firstOfType(accessUnit, units, 8, type)));
  } else if (codec_ == kCodecHEVC) {
    const auto type = [](std::uint8_t first) { return (first >> 1) & 0x3F; };
    format.codec = SessionCodec::hevc;
    format.extradata = impl::hevcConfiguration(unitBytes(accessUnit, *firstOfType(accessUnit, units, 32, type)),
                                               unitBytes(accessUnit, *firstOfType(accessUnit, units, 33, type)),
                                               unitBytes(accessUnit, *firstOfType(accessUnit, units, 34, type)));
    format.colorExtensions = formatDescriptionExtensions_;
  } else {
    format.codec = SessionCodec::av1;
    format.extradata = ZYLSharedAV1Configuration(joinedBytes(accessUnit, 0, joinedSize(accessUnit))).record();
    if (!fitsInt32(width_) || !fitsInt32(height_)) throw ZYLHardwareDecoderError::unsupportedFormat();
    format.colorExtensions = formatDescriptionExtensions_;
  }
  createSession(std::move(format));
}

void ZYLHardwareVideoDecoder::createSession(DecodeFormatDescription format) {
  const DecodeSessionSettings settings{.pixelFormat = outputFormat(), .hdr = hdr_};
  // The session never outlives the decoder: invalidate and teardown end it first.
  session_ = sessions_(format, settings,
                       [this](std::optional<std::uint64_t> reference, std::int32_t status,
                              platform::PixelBuffer picture) { frameDecoded(reference, status, std::move(picture)); });
  // Set only alongside a session, and moved only after the factory has used it.
  if (session_) format_ = std::move(format);
}

void ZYLHardwareVideoDecoder::frameDecoded(std::optional<std::uint64_t> reference, std::int32_t status,
                                           platform::PixelBuffer picture) {
  // Runs whatever the status, so a failed frame also frees its place.
  const auto timestamp = leaveFlight(reference);
  if (!timestamp || status != 0 || !picture) return;
  {
    std::lock_guard metrics(metricsLock_);
    // Stops at the largest value instead of wrapping to zero.
    if (intervalRenderedFrames_ != std::numeric_limits<std::uint32_t>::max()) ++intervalRenderedFrames_;
  }
  // metricsLock_ is released by now, so the receiver can call queueSnapshot without deadlocking.
  output_(std::move(picture), *timestamp);
}

ZYLHardwareDecoderQueueSnapshot ZYLHardwareVideoDecoder::queueSnapshot(bool resetInterval) {
  std::lock_guard metrics(metricsLock_);
  const ZYLHardwareDecoderQueueSnapshot snapshot{inFlightFrames_, maximumInFlightFrames_, intervalRenderedFrames_,
                                                  inFlightBytes_};
  if (resetInterval) {
    // The new interval's peak starts at the current count, because those frames are still in
    // flight.
    maximumInFlightFrames_ = inFlightFrames_;
    intervalRenderedFrames_ = 0;
  }
  return snapshot;
}

void ZYLHardwareVideoDecoder::invalidate() {
  {
    std::lock_guard lock(lock_);
    if (session_) {
      // Waiting while holding lock_ works because the answers need only metricsLock_. Afterwards
      // the decoder can be used again: a later decode opens a new session once parameter sets
      // arrive.
      session_->waitForAsynchronousFrames();
      session_->invalidate();
    }
    session_.reset();
    format_.reset();
  }
  std::lock_guard metrics(metricsLock_);
  inFlightFrames_ = 0;
  inFlightBytes_ = 0;
  cells_.clear();
}

}  // namespace zyl::codec
