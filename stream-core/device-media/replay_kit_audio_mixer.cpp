/*
 * Pairs converted application and microphone buffers by start time and passes their sums, or a
 * lone buffer, to the encoder. Each captured block is converted by its source's own resampler,
 * queued with its time, then offered for matching; only afterwards are overfull queues shortened,
 * so a buffer gets its chance to pair before it goes alone. Everything runs under the mixer's
 * lock, with the encoder's lock taken inside it for each encoded buffer.
 */
#include "stream-core/device-media/replay_kit_audio_mixer.hpp"

#include <cmath>
#include <stdexcept>

#include "stream-core/device-media/impl/media_time_arithmetic.hpp"
#include "stream-core/device-media/impl/stereo_resampler.hpp"

namespace zyl::core {
namespace {

// Inclusive limit: only a distance greater than this keeps two buffers apart.
constexpr double kPairingWindowSeconds = 0.03;
// Buffers of one source that make its oldest go alone.
constexpr std::size_t kOverflowCount = 4;
// Slack over the resampled length, for the resampler's rounding.
constexpr std::size_t kOutputSlackFrames = 8;

}  // namespace

ZYLReplayKitAudioMixer::ZYLReplayKitAudioMixer(std::shared_ptr<ZYLOpusEncoder> encoder) : encoder_(std::move(encoder)) {
  if (!encoder_) throw std::invalid_argument("ZYLReplayKitAudioMixer needs an encoder");
}

ZYLReplayKitAudioMixer::~ZYLReplayKitAudioMixer() = default;

void ZYLReplayKitAudioMixer::encode(const platform::PcmBlock& block, Source source) {
  // Checked before locking, because the encoder's output may be running on this thread with the
  // mixer's lock already held.
  encoder_->assertNotInOutput();
  std::lock_guard guard(lock_);
  std::optional<PlanarStereoBuffer> converted = convert(block, source);
  if (!converted) return;
  (source == Source::application ? application_ : microphone_)
      .push_back(Pending{block.presentationTime, std::move(*converted)});
  drainMatched();
  drainOldestIfNeeded();
}

void ZYLReplayKitAudioMixer::reset() {
  encoder_->assertNotInOutput();
  std::lock_guard guard(lock_);
  converters_ = {};
  application_.clear();
  microphone_.clear();
}

std::optional<PlanarStereoBuffer> ZYLReplayKitAudioMixer::convert(const platform::PcmBlock& block, Source source) {
  const std::size_t frames = readableFrames(block);
  if (frames == 0) return std::nullopt;
  SourceConverter& entry = converters_[static_cast<std::size_t>(source)];
  // The format is remembered even when the resampler is refused, so further blocks of it are
  // dropped without another attempt. A changed format replaces the resampler and discards the
  // history inside it.
  if (entry.inputFormat != block.format) {
    entry.inputFormat = block.format;
    entry.converter = StereoResampler::make(block.format, StereoResampler::Layout::planar);
  }
  if (!entry.converter) return std::nullopt;

  // For 1,024 frames at 44.1 kHz this is 1,115 frames (1,114.6 rounded up) plus 8 of slack, so
  // 1,123 per channel. Output beyond that would stay in the resampler for the next block.
  const auto capacity = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * kStereoRate / block.format.sampleRate)) +
             kOutputSlackFrames);
  PlanarStereoBuffer buffer;
  for (std::vector<float>& channel : buffer.channels) channel.resize(capacity);
  float* const outputs[] = {buffer.channels[0].data(), buffer.channels[1].data()};
  const std::optional<std::size_t> converted = entry.converter->convert(block, frames, outputs, capacity);
  // A resampler may hold back all of a very short block; an empty buffer must not enter the queue
  // and take part in pairing.
  if (!converted || *converted == 0) return std::nullopt;
  for (std::vector<float>& channel : buffer.channels) channel.resize(*converted);
  return buffer;
}

void ZYLReplayKitAudioMixer::drainMatched() {
  // Only the front application buffer looks for a partner. With it at 100 ms and microphone
  // buffers at 85 and 120 ms, the one at 85 ms wins and the sum is stamped 85 ms. A microphone
  // buffer at 140 ms alone is too far, so both keep waiting.
  while (!application_.empty() && !microphone_.empty()) {
    const Pending& oldest = application_.front();
    auto nearest = microphone_.end();
    double nearestDistance = 0;
    for (auto candidate = microphone_.begin(); candidate != microphone_.end(); ++candidate) {
      const double distance = std::fabs(secondsBetween(candidate->timestamp, oldest.timestamp));
      // The earlier buffer wins a tie; a distance that is not a number (a
      // time without value) never wins.
      if (std::isnan(distance)) continue;
      if (nearest == microphone_.end() || distance < nearestDistance) {
        nearest = candidate;
        nearestDistance = distance;
      }
    }
    // The distance is still 0 when no candidate had a usable time, so the iterator must be tested
    // first.
    if (nearest == microphone_.end() || nearestDistance > kPairingWindowSeconds) return;

    const bool microphoneEarlier = secondsBetween(nearest->timestamp, oldest.timestamp) < 0;
    const platform::MediaTime timestamp = microphoneEarlier ? nearest->timestamp : oldest.timestamp;
    // The sum and its time are taken before the removals, which end the lifetime of both buffers.
    // Both leave their queues before encoding, so an exception from the output cannot make them
    // mix again.
    const PlanarStereoBuffer sum = mixClipped(oldest.buffer, nearest->buffer);
    application_.pop_front();
    microphone_.erase(nearest);
    encodeWithEncoderLock(sum, timestamp);
  }
}

void ZYLReplayKitAudioMixer::drainOldestIfNeeded() {
  for (std::deque<Pending>* list : {&application_, &microphone_}) {
    // Four application buffers without a microphone partner send out the first at its own time and
    // leave three waiting.
    while (list->size() >= kOverflowCount) {
      const Pending oldest = std::move(list->front());
      list->pop_front();
      encodeWithEncoderLock(oldest.buffer, oldest.timestamp);
    }
  }
}

void ZYLReplayKitAudioMixer::encodeWithEncoderLock(const PlanarStereoBuffer& buffer, platform::MediaTime timestamp) {
  const std::array<platform::PcmBuffer, 2> buffers = buffer.pcmBuffers();
  const platform::PcmBlock block{planarStereoFormat(), buffers, timestamp};
  // The re-entry check already ran in encode. The encoder judges continuity by the time passed
  // here, so a buffer starting more than one sample period from the previous one's end restarts
  // the packet clock.
  std::lock_guard guard(encoder_->lock_);
  encoder_->encodeLocked(block, timestamp);
}

}  // namespace zyl::core
