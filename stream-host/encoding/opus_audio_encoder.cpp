/*
 * Cuts interleaved float PCM into frames of 480 samples per channel, applies volume and mute, and
 * hands each frame to the PCM output or, as an Opus packet, to the packet output. append keeps
 * partial input in pending_ and runs one clock that advances by 10 ms per frame, while appendFrame
 * takes a whole frame with its own time and leaves that buffer alone. Encoding goes through
 * encodeInto, which writes into the shared packet_, so an output must copy a packet it wants to
 * keep. controlLock_ guards just volume and mute; the rest relies on the caller's serialisation.
 */
#include "stream-host/encoding/opus_audio_encoder.hpp"

#include <opus/opus.h>

#include <algorithm>
#include <string>

#include "stream-host/encoding/audio_error.hpp"
#include "stream-host/encoding/pcm_conversion.hpp"

namespace zyl::host {
namespace {

constexpr opus_int32 kStereoBitrate = 160'000;

bool validLayout(int channels) { return channels == 2 || channels == 6 || channels == 8; }

}  // namespace

void OpusAudioEncoder::OpusEncoderFree::operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }

OpusAudioEncoder::OpusAudioEncoder(int channels, float volume, bool muted, PcmOutput pcmOutput, PacketOutput output,
                                   SurroundLibrary surround)
    : channels_(channels),
      output_(std::move(output)),
      pcmOutput_(std::move(pcmOutput)),
      volume_(std::clamp(volume, 0.0f, 1.0f)),
      muted_(muted),
      packet_(kMaxPacketBytes) {
  if (!validLayout(channels)) throw audioFailure(AudioErrorCode::invalidLayout);
  // With a PCM output neither encoder is made, so encodeInto would end in encoderInactive; append
  // and emit therefore test pcmOutput_ before they encode.
  if (pcmOutput_) {
    if (channels != 2) throw audioFailureWithoutText(AudioErrorCode::invalidLayout);
    return;
  }
  if (channels == 2) {
    int error = OPUS_OK;
    converter_.reset(opus_encoder_create(48'000, 2, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error));
    if (error != OPUS_OK || !converter_)
      throw platform::DomainFailure({std::string(kAudioErrorDomain), error, "Encoder Opus Linux tidak tersedia"});
    // As the stereo path always has: the result is not checked.
    opus_encoder_ctl(converter_.get(), OPUS_SET_BITRATE(kStereoBitrate));
    return;
  }
  multistreamEncoder_ = std::make_unique<DynamicOpusMultistreamEncoder>(channels, surround());
}

OpusAudioEncoder::~OpusAudioEncoder() = default;

void OpusAudioEncoder::setVolume(float volume) {
  std::lock_guard lock(controlLock_);
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void OpusAudioEncoder::setMuted(bool muted) {
  std::lock_guard lock(controlLock_);
  muted_ = muted;
}

float OpusAudioEncoder::volume() const {
  std::lock_guard lock(controlLock_);
  return volume_;
}

bool OpusAudioEncoder::muted() const {
  std::lock_guard lock(controlLock_);
  return muted_;
}

void OpusAudioEncoder::applyControls(std::span<float> samples) const {
  float volume;
  bool muted;
  {
    // Both values are copied under the lock and used after it, so one span gets one consistent
    // pair and a setter does not wait for the sample loop.
    std::lock_guard lock(controlLock_);
    volume = volume_;
    muted = muted_;
  }
  for (float& sample : samples) sample = muted ? 0.0f : std::clamp(volume * sample, -1.0f, 1.0f);
}

void OpusAudioEncoder::append(std::span<const float> samples, std::optional<std::uint64_t> timestampMicros) {
  // Leftover samples keep the running clock: they came before this block, so its timestamp would
  // be too late for the frame they begin.
  if (pending_.empty() && timestampMicros) nextTimestampMicros_ = timestampMicros;
  const std::size_t start = pending_.size();
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  // Just the new tail is scaled. The samples before start had their gain when they arrived, and a
  // second pass at volume 0.5 would leave them at a quarter.
  applyControls(std::span<float>(pending_).subspan(start));

  const std::size_t frameLength = static_cast<std::size_t>(channels_) * kFrameSamples;
  std::size_t consumed = 0;
  // consumed is an offset, so the front of pending_ is erased once after the loop and not per
  // frame. In stereo a frame is 960 values: 2,000 pending values give two frames and leave 80.
  while (pending_.size() - consumed >= frameLength) {
    const auto frame = std::span<const float>(pending_).subspan(consumed, frameLength);
    consumed += frameLength;
    if (!nextTimestampMicros_) break;  // dropped; wait for the next append
    if (pcmOutput_) {
      pcmOutput_(frame, *nextTimestampMicros_);
    } else {
      std::size_t length = 0;
      try {
        length = encodeInto(frame);
      } catch (const platform::DomainFailure&) {
        // A failed encode drops what is pending and starts afresh.
        pending_.clear();
        // The return also skips the erase below, whose count would run past the vector just
        // cleared.
        nextTimestampMicros_.reset();
        return;
      }
      if (output_) output_(std::span<const std::uint8_t>(packet_.data(), length), *nextTimestampMicros_, kFrameSamples);
    }
    *nextTimestampMicros_ += kFrameMicros;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed));
}

void OpusAudioEncoder::appendFrame(std::span<const float> frame, std::uint64_t timestampMicros) {
  if (frame.size() != static_cast<std::size_t>(channels_) * kFrameSamples) return;
  // The gain is applied in place, so the read-only input is copied first; frame_ keeps its
  // capacity from call to call.
  frame_.assign(frame.begin(), frame.end());
  applyControls(frame_);
  emit(frame_, timestampMicros);
}

void OpusAudioEncoder::emit(std::span<const float> frame, std::uint64_t timestampMicros) {
  if (pcmOutput_) {
    pcmOutput_(frame, timestampMicros);
    return;
  }
  try {
    const std::size_t length = encodeInto(frame);
    if (output_) output_(std::span<const std::uint8_t>(packet_.data(), length), timestampMicros, kFrameSamples);
  } catch (const platform::DomainFailure&) {
    // Dropped: a streaming encode error is not reported further.
  }
}

// Neither volume nor mute is applied here. The packet is copied out of packet_, so the result
// outlives the next encode.
std::vector<std::uint8_t> OpusAudioEncoder::encodeFrame(std::span<const float> frame) {
  const std::size_t length = encodeInto(frame);
  return {packet_.begin(), packet_.begin() + static_cast<std::ptrdiff_t>(length)};
}

std::size_t OpusAudioEncoder::encodeInto(std::span<const float> frame) {
  if (frame.size() != static_cast<std::size_t>(channels_) * kFrameSamples) throw audioFailure(AudioErrorCode::invalidFrame);
  if (multistreamEncoder_) return multistreamEncoder_->encode(frame, kFrameSamples, packet_);
  if (converter_) {
    const opus_int32 result = opus_encode_float(converter_.get(), frame.data(), kFrameSamples, packet_.data(),
                                                static_cast<opus_int32>(packet_.size()));
    // libopus returns the packet's length or a negative error code; zero counts as a failure as
    // well, so a returned length is always positive.
    if (result <= 0)
      throw platform::DomainFailure(
          {std::string(kAudioErrorDomain), result, "Encode Opus gagal (" + std::to_string(result) + ")"});
    return static_cast<std::size_t>(result);
  }
  throw audioFailure(AudioErrorCode::encoderInactive);
}

std::optional<OpusAudioEncoder::PCMBuffer> OpusAudioEncoder::decodePCM(const platform::PcmBlock& block,
                                                                        int outputChannels) {
  if (!validLayout(outputChannels)) return std::nullopt;
  auto samples = pickChannels(block, outputChannels, true);
  if (samples.empty()) return std::nullopt;
  // A rate below 1, zero included, counts as 1, which keeps resampleLinear from dividing by zero.
  const double rate = std::max(block.format.sampleRate, 1.0);
  if (rate != kEngineSampleRate) samples = resampleLinear(samples, outputChannels, rate, kEngineSampleRate);
  return PCMBuffer{std::move(samples), microsecondsOf(block.presentationTime)};
}

}  // namespace zyl::host
