/*
 * Feeds captured PCM to one OpusAudioEncoder. In the system and microphone modes the chosen input
 * goes straight to append and the other is discarded. In mixed mode collect cuts each input into
 * 10 ms frames filed by time slot, and flush sums a slot's two frames and passes the result to
 * appendFrame. A slot goes out once both inputs have filled it or a frame two slots later has
 * arrived, so a silent input delays the other but does not stop it.
 */
#include "stream-host/encoding/stream_audio_mixer.hpp"

#include <algorithm>

namespace zyl::host {

StreamAudioMixer::StreamAudioMixer(StreamAudioMode mode, int channels, std::unique_ptr<OpusAudioEncoder> encoder)
    : mode_(mode), encoder_(std::move(encoder)), channels_(channels) {}

void StreamAudioMixer::appendPCM(std::span<const float> samples, std::uint64_t timestampMicros,
                                 StreamAudioInput input) {
  std::lock_guard lock(stateLock_);
  switch (mode_) {
    case StreamAudioMode::system:
      if (input == StreamAudioInput::system) encoder_->append(samples, timestampMicros);
      return;
    case StreamAudioMode::microphone:
      if (input == StreamAudioInput::microphone) encoder_->append(samples, timestampMicros);
      return;
    case StreamAudioMode::mixed:
      break;
  }
  collect(input == StreamAudioInput::system ? systemState_ : microphoneState_, samples, timestampMicros, input);
  flush();
}

void StreamAudioMixer::collect(SourceState& state, std::span<const float> samples, std::uint64_t timestampMicros,
                               StreamAudioInput input) {
  // Leftover samples are older than this block, so its time is used just when there are none;
  // otherwise the clock runs on by 10 ms per frame.
  if (state.pending.empty()) state.nextTimestampMicros = timestampMicros;
  state.pending.insert(state.pending.end(), samples.begin(), samples.end());
  const std::size_t frameLength = static_cast<std::size_t>(std::max(channels_, 1)) * OpusAudioEncoder::kFrameSamples;
  std::size_t consumed = 0;
  while (state.pending.size() - consumed >= frameLength && state.nextTimestampMicros) {
    // The division rounds down: frames that start at 25,000 and 27,000 µs both fall into slot 2
    // and are mixed sample by sample, though they began 2 ms apart.
    const std::uint64_t slot = *state.nextTimestampMicros / kFrameDurationMicros;
    std::vector<float> frame(state.pending.begin() + static_cast<std::ptrdiff_t>(consumed),
                             state.pending.begin() + static_cast<std::ptrdiff_t>(consumed + frameLength));
    consumed += frameLength;
    Bucket& bucket = buckets_[slot];
    (input == StreamAudioInput::system ? bucket.system : bucket.microphone) = std::move(frame);
    newestBucket_ = std::max(newestBucket_, slot);
    *state.nextTimestampMicros += kFrameDurationMicros;
  }
  state.pending.erase(state.pending.begin(), state.pending.begin() + static_cast<std::ptrdiff_t>(consumed));
}

void StreamAudioMixer::flush() {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const std::uint64_t slot = it->first;
    Bucket& bucket = it->second;
    // If slot 5 has one input, a frame for slot 7 releases it, while a half-filled slot 6 waits
    // on.
    const bool ready = (bucket.system && bucket.microphone) || newestBucket_ >= slot + 2;
    if (!ready) {
      ++it;
      continue;
    }
    // A missing input counts as SIZE_MAX and so does not limit the length; collect creates a
    // bucket just when it has a frame to put in.
    const std::size_t length = std::min(bucket.system ? bucket.system->size() : SIZE_MAX,
                                        bucket.microphone ? bucket.microphone->size() : SIZE_MAX);
    mixed_.assign(length, 0.0f);
    for (std::size_t i = 0; i < length; ++i) {
      const float system = bucket.system ? (*bucket.system)[i] : 0.0f;
      const float microphone = bucket.microphone ? (*bucket.microphone)[i] : 0.0f;
      // Inputs of 0.9 and 0.8 give 0.648 + 0.576 = 1.224, which is cut to 1.
      mixed_[i] = std::clamp(kMixGain * system + kMixGain * microphone, -1.0f, 1.0f);
    }
    // The frame carries the start of its slot, 20,000 µs for slot 2, whatever the exact times of
    // its inputs.
    encoder_->appendFrame(mixed_, slot * kFrameDurationMicros);
    it = buckets_.erase(it);
  }
}

double StreamAudioMixer::bufferedMilliseconds() const {
  std::lock_guard lock(stateLock_);
  if (mode_ == StreamAudioMode::mixed) {
    const std::size_t width = static_cast<std::size_t>(std::max(channels_, 1));
    // The two inputs cover the same stretch of time, so the longer leftover counts and not the
    // sum.
    const std::size_t frames = std::max(systemState_.pending.size() / width, microphoneState_.pending.size() / width);
    return static_cast<double>(frames) * 1'000.0 / 48'000.0 + static_cast<double>(buckets_.size()) * 10.0;
  }
  const std::size_t frames = encoder_->pendingSamples() / static_cast<std::size_t>(encoder_->channelCount());
  return static_cast<double>(frames) * 1'000.0 / 48'000.0;
}

}  // namespace zyl::host
