/*
 * Turns PCM blocks into Opus packets in two stages: the resampler appends 48 kHz stereo floats to
 * a queue, and whole packets leave its front for libopus. The first block, a changed format or a
 * jump in time makes a new resampler and restarts the packet clock; otherwise blocks run on as one
 * signal. The public calls check for re-entry, take the lock and share one locked routine, which
 * the recording mixer also enters with this encoder's lock held.
 */
#include "stream-core/device-media/opus_encoder.hpp"

#include <opus/opus.h>

#include <cassert>
#include <cmath>

#include "stream-core/device-media/impl/media_time_arithmetic.hpp"
#include "stream-core/device-media/impl/stereo_resampler.hpp"

namespace zyl::core {
namespace {

// Counted in floats, not frames: 960 frames of 2 channels are 1,920 values.
constexpr std::size_t kPacketSamples = static_cast<std::size_t>(ZYLOpusEncoder::kFramesPerPacket) * ZYLOpusEncoder::kChannels;

// Marks the thread that runs `output` for as long as it runs, also when it
// throws.
class OutputScope {
 public:
  explicit OutputScope(std::atomic<std::thread::id>& thread) : thread_(thread) {
    thread_.store(std::this_thread::get_id());
  }
  // A default id belongs to no running thread, so the re-entry check matches nobody between
  // outputs.
  ~OutputScope() { thread_.store(std::thread::id{}); }
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;

 private:
  // Atomic because the re-entry check reads it before taking the lock, while another thread may be
  // inside its output.
  std::atomic<std::thread::id>& thread_;
};

}  // namespace

void ZYLOpusEncoder::OpusEncoderFree::operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }

// The buffer keeps this size for good; its size is also the byte limit given to libopus for each
// packet.
ZYLOpusEncoder::ZYLOpusEncoder(Output output) : output_(std::move(output)), packet_(kMaxPacketBytes) {}

// Defined here, where StereoResampler is a complete type; the header only declares it, and its
// unique_ptr could not delete it there.
ZYLOpusEncoder::~ZYLOpusEncoder() = default;

void ZYLOpusEncoder::encode(const platform::PcmBlock& block) {
  assertNotInOutput();
  std::lock_guard guard(lock_);
  encodeLocked(block, block.presentationTime);
}

void ZYLOpusEncoder::encode(const platform::PcmBlock& block, platform::MediaTime timestamp) {
  assertNotInOutput();
  std::lock_guard guard(lock_);
  encodeLocked(block, timestamp);
}

void ZYLOpusEncoder::reset() {
  assertNotInOutput();
  std::lock_guard guard(lock_);
  // The Opus encoder itself is kept; its state is cleared when the next block rebuilds the
  // converter.
  resampler_.reset();
  pendingSamples_.clear();
  inputFormat_.reset();
  inputEnd_.reset();
  packetStart_ = platform::MediaTime::invalid();
  packetFrames_ = 0;
}

void ZYLOpusEncoder::assertNotInOutput() const {
  // Re-entering from `output` would lock `lock_` twice on one thread.
  assert(outputThread_.load() != std::this_thread::get_id() && "ZYLOpusEncoder used from its own output");
}

void ZYLOpusEncoder::encodeLocked(const platform::PcmBlock& block, platform::MediaTime timestamp) {
  if (!timestamp.isValid()) return;
  const std::size_t frames = readableFrames(block);
  if (frames == 0) return;
  const double rate = block.format.sampleRate;

  bool discontinuous = false;
  if (inputEnd_) {
    // A block of 480 frames at 48 kHz starting at 0 ends at 10 ms. A next block at 10.01 ms is 10
    // µs off, less than the 20.8 µs sample period, and continues; one at 10.1 ms is 100 µs off and
    // rebuilds.
    const double end = static_cast<double>(inputEnd_->frames) / inputEnd_->sampleRate;
    const double gap = std::fabs(secondsBetween(timestamp, inputEnd_->start) - end);
    discontinuous = 1.0 / rate < gap;
  }
  const bool keep = inputFormat_ && *inputFormat_ == block.format && !discontinuous;
  if (!keep) rebuildConverter(block.format, timestamp);
  if (!resampler_) return;
  inputEnd_ = InputEnd{timestamp, static_cast<std::int64_t>(frames), rate};

  const std::size_t held = pendingSamples_.size();
  // Grows the queue to the resampler's upper bound so it can write in place behind the held
  // samples, then cuts it to what was written. After a conversion error only the held samples
  // remain.
  pendingSamples_.resize(held + resampler_->outputBound(frames) * kChannels);
  float* const tail[] = {pendingSamples_.data() + held};
  const std::optional<std::size_t> converted =
      resampler_->convert(block, frames, tail, (pendingSamples_.size() - held) / kChannels);
  pendingSamples_.resize(held + (converted ? *converted * kChannels : 0));
  if (!converted) return;
  encodePendingPackets();
}

void ZYLOpusEncoder::rebuildConverter(const platform::PcmFormat& format, platform::MediaTime timestamp) {
  inputFormat_ = format;
  pendingSamples_.clear();
  packetStart_ = timestamp;
  packetFrames_ = 0;
  resampler_ = StereoResampler::make(format, StereoResampler::Layout::interleaved);
  if (!resampler_) return;
  // The Opus encoder depends only on the constant output rate and channels, so one instance serves
  // each input format and needs just its signal history cleared.
  if (opus_) {
    opus_encoder_ctl(opus_.get(), OPUS_RESET_STATE);
    return;
  }
  // General audio with libopus' own defaults (automatic bit rate, default
  // complexity): the settings the platform's converter would choose.
  int error = OPUS_OK;
  opus_.reset(opus_encoder_create(kSampleRate, kChannels, OPUS_APPLICATION_AUDIO, &error));
  if (error != OPUS_OK || !opus_) {
    opus_.reset();
    // Dropping the resampler as well makes encodeLocked stop, so packets are encoded only when an
    // Opus encoder exists.
    resampler_.reset();
  }
}

void ZYLOpusEncoder::encodePendingPackets() {
  // Spent frames leave the queue even when `output` throws, so none is sent twice.
  struct SpentFrames {
    std::vector<float>& samples;
    std::size_t count = 0;
    ~SpentFrames() { samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count)); }
  } spent{pendingSamples_};
  // Packets are read in place by offset and erased together at the end. With 2,000 frames queued,
  // two packets go out and 80 frames wait for the next block.
  for (; pendingSamples_.size() - spent.count >= kPacketSamples; spent.count += kPacketSamples) {
    const opus_int32 bytes = opus_encode_float(opus_.get(), pendingSamples_.data() + spent.count, kFramesPerPacket,
                                               packet_.data(), static_cast<opus_int32>(packet_.size()));
    // Computed from the total frame count before it advances, giving the time of the packet's
    // first frame without adding up rounded steps.
    const std::uint64_t micros = microsecondsAfter(packetStart_, packetFrames_, kSampleRate);
    // The frames are spent either way, so the clock moves on even when a
    // packet could not be made; later packets keep their true times.
    packetFrames_ += kFramesPerPacket;
    if (bytes <= 0) continue;
    OutputScope scope(outputThread_);
    output_(std::span<const std::uint8_t>(packet_.data(), static_cast<std::size_t>(bytes)), micros,
            static_cast<std::uint16_t>(kFramesPerPacket));
  }
}

}  // namespace zyl::core
