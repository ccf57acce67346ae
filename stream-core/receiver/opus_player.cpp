/*
 * Carries Opus packets or PCM blocks to the audio output. Both entry points end in
 * enqueueDecoded(), which holds buffers back until more than the jitter target are waiting, then
 * passes them on through schedule(). The completion of a buffer lowers the queued count; when that
 * reaches zero, the target is raised, the output paused and collecting starts again. The player
 * and its completions share one State under one lock, and once it is marked stopped no more audio
 * is accepted.
 */
#include "stream-core/receiver/opus_player.hpp"

#include <opus.h>
#include <opus_multistream.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/clock.hpp"
#include "stream-core/receiver/audio_equalizer.hpp"
#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::core {
namespace {

// No single Opus packet holds more than 120 ms; a larger buffer is allowed
// up to one second so that a caller's sample count never sizes an
// unbounded allocation.
constexpr std::int64_t kLargestPacketFrames = platform::kAudioSampleRate;
// One block is 480 frames of two interleaved samples, so 960 in all.
constexpr std::size_t kPCMBlockSamples = 960;
constexpr int kPCMBlockFrames = 480;
constexpr std::size_t kMostBuffersBeforeDrop = 9;

// Negative clock readings become 0 before the cast, which would otherwise turn them into huge
// unsigned times.
std::uint64_t uptimeNanoseconds() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(platform::monotonicNow().count(), 0));
}

struct FreeDecoder {
  void operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }
};
struct FreeMultistreamDecoder {
  void operator()(OpusMSDecoder* decoder) const { opus_multistream_decoder_destroy(decoder); }
};

}  // namespace

// Opus decoding set up from an identification header.
struct ZYLOpusPlayer::Decoder {
  // fromHead() sets exactly one of these two, by mapping family; decode() picks whichever is
  // present.
  std::unique_ptr<OpusDecoder, FreeDecoder> stereo;
  std::unique_ptr<OpusMSDecoder, FreeMultistreamDecoder> multistream;
  int channels = 0;
  std::vector<float> interleaved;  // reused for every packet
  std::optional<AudioEqualizer> equalizer;

  // Reads the header as a stream's own would be read; null when libopus
  // refuses it.
  static std::unique_ptr<Decoder> fromHead(std::span<const std::uint8_t> head) {
    // Nineteen bytes is the fixed part of the header, which covers the channel count at byte 9 and
    // the mapping family at byte 18.
    if (head.size() < 19) return nullptr;
    auto decoder = std::make_unique<Decoder>();
    decoder->channels = head[9];
    const int family = head[18];
    int error = OPUS_OK;
    if (family == 0) {
      decoder->stereo.reset(opus_decoder_create(platform::kAudioSampleRate, decoder->channels, &error));
      if (error != OPUS_OK || !decoder->stereo) return nullptr;
    } else {
      // Other families add a stream count, a coupled count and one mapping byte per channel from
      // byte 21, so six channels need 27 bytes. Without this check libopus would read the mapping
      // past the end.
      if (head.size() < 21 + static_cast<std::size_t>(decoder->channels)) return nullptr;
      decoder->multistream.reset(opus_multistream_decoder_create(platform::kAudioSampleRate, decoder->channels,
                                                                 head[19], head[20], head.data() + 21, &error));
      if (error != OPUS_OK || !decoder->multistream) return nullptr;
    }
    return decoder;
  }

  // Decodes at most `largest` frames into a buffer of the frames decoded,
  // so a packet's claimed count never sizes (and zeroes) more than it
  // holds; null when libopus refuses the packet.
  std::shared_ptr<platform::AudioPCMBuffer> decode(std::span<const std::uint8_t> packet, int largest) {
    // Sized for the claimed count, since libopus may write up to that many frames; the output
    // buffer below takes only the count really decoded.
    interleaved.resize(static_cast<std::size_t>(largest) * static_cast<std::size_t>(channels));
    const auto length = static_cast<opus_int32>(packet.size());
    const int frames =
        stereo ? opus_decode_float(stereo.get(), packet.data(), length, interleaved.data(), largest, 0)
               : opus_multistream_decode_float(multistream.get(), packet.data(), length, interleaved.data(), largest,
                                               0);
    // libopus reports errors as negative numbers, so they and an empty result both end here.
    if (frames <= 0) return nullptr;
    auto buffer = std::make_shared<platform::AudioPCMBuffer>(channels, frames);
    const float* samples = interleaved.data();
    for (int c = 0; c < channels; ++c) {
      float* plane = buffer->channel(c);
      // Splits interleaved samples into planes: in stereo, frame 3 of channel 1 comes from sample
      // 3 * 2 + 1 = 7.
      for (int i = 0; i < frames; ++i) plane[i] = samples[static_cast<std::size_t>(i) * channels + c];
    }
    buffer->setFrameLength(frames);
    return buffer;
  }

  void reset() {
    if (stereo) opus_decoder_ctl(stereo.get(), OPUS_RESET_STATE);
    if (multistream) opus_multistream_decoder_ctl(multistream.get(), OPUS_RESET_STATE);
  }
};

// Held by shared pointer so that a completion arriving after the player is gone finds its weak
// reference empty.
struct ZYLOpusPlayer::State {
  std::mutex lock;
  std::mutex stopLock;
  std::shared_ptr<platform::AudioOutput> output;
  bool stopped = false;
  std::uint64_t framesWritten = 0;
  std::int64_t queuedBuffers = 0;
  std::uint32_t underruns = 0;
  ZYLAdaptiveAudioJitter jitter;
  bool buffering = true;
  std::vector<std::shared_ptr<platform::AudioPCMBuffer>> pendingBuffers;
};

std::vector<std::uint8_t> ZYLOpusPlayer::opusHead(int channels) {
  std::vector<std::uint8_t> head{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd',
                                 1,  // version
                                 static_cast<std::uint8_t>(channels),
                                 0, 0,                // pre-skip
                                 0x80, 0xBB, 0, 0,    // 48,000 Hz
                                 0, 0,                // output gain
                                 channels == 2 ? std::uint8_t{0} : std::uint8_t{1}};
  // The streams and Vorbis-order mappings of libopus's surround encoder.
  if (channels == 6) head.insert(head.end(), {4, 2, 0, 4, 1, 2, 3, 5});
  // Five streams, three of them coupled, give 3 * 2 + 2 = 8 channels; the 5.1 row has four
  // streams, two coupled, for 2 * 2 + 2 = 6.
  if (channels == 8) head.insert(head.end(), {5, 3, 0, 6, 1, 2, 3, 4, 5, 7});
  return head;
}

ZYLOpusPlayer::ZYLOpusPlayer(PCMChannels pcmChannels, std::shared_ptr<platform::AudioOutput> output)
    : ZYLOpusPlayer(pcmChannels.count, false, false, std::move(output)) {}

ZYLOpusPlayer::ZYLOpusPlayer(int channels, bool equalizerEnabled, bool decodeOpus,
                             std::shared_ptr<platform::AudioOutput> output)
    : channels_(channels), state_(std::make_shared<State>()) {
  if (channels != 2 && channels != 6 && channels != 8) throw ZYLStreamReceiverError::unsupportedFormat();
  if (decodeOpus) {
    decoder_ = Decoder::fromHead(opusHead(channels));
    if (!decoder_) throw ZYLStreamReceiverError::audioUnavailable();
    if (equalizerEnabled) decoder_->equalizer.emplace(channels);
  }
  if (!output) output = platform::makeAudioOutput(channels);
  // A supplied output must match too, because buffers are made with this player's channel count.
  if (output->channels() != channels) throw ZYLStreamReceiverError::audioUnavailable();
  state_->output = std::move(output);
}

ZYLOpusPlayer::~ZYLOpusPlayer() { stop(); }

void ZYLOpusPlayer::enqueue(std::span<const std::uint8_t> packet, std::int64_t samplesPerChannel) {
  std::lock_guard guard(state_->lock);
  // Tested before the arguments, so a packet arriving after stop() is ignored even if it is
  // malformed. The range check that follows also keeps the cast to int from overflowing.
  if (state_->stopped) return;
  if (!decoder_ || packet.empty() || samplesPerChannel < 1 || samplesPerChannel > kLargestPacketFrames)
    throw ZYLStreamReceiverError::audioUnavailable();
  auto buffer = decoder_->decode(packet, static_cast<int>(samplesPerChannel));
  if (!buffer) throw ZYLStreamReceiverError::audioUnavailable();
  if (decoder_->equalizer) decoder_->equalizer->process(*buffer);
  enqueueDecoded(state_, std::move(buffer), samplesPerChannel);
}

void ZYLOpusPlayer::enqueuePCM(std::span<const std::int16_t> block) {
  if (decoder_ || channels_ != 2 || block.size() != kPCMBlockSamples) throw ZYLStreamReceiverError::audioUnavailable();
  auto buffer = std::make_shared<platform::AudioPCMBuffer>(2, kPCMBlockFrames);
  buffer->setFrameLength(kPCMBlockFrames);
  float* left = buffer->channel(0);
  float* right = buffer->channel(1);
  for (int i = 0; i < kPCMBlockFrames; ++i) {
    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    left[i] = static_cast<float>(block[2 * static_cast<std::size_t>(i)]) / 32768.0f;
    right[i] = static_cast<float>(block[2 * static_cast<std::size_t>(i) + 1]) / 32768.0f;
  }
  // Taken only after the conversion, so completions on the audio thread are not held up by it.
  std::lock_guard guard(state_->lock);
  if (state_->stopped) return;
  // With nine buffers waiting a block is still taken, making ten; with ten it is dropped.
  if (static_cast<std::size_t>(state_->queuedBuffers) + state_->pendingBuffers.size() > kMostBuffersBeforeDrop) {
    state_->jitter.raise();
    return;
  }
  enqueueDecoded(state_, std::move(buffer), kPCMBlockFrames);
}

void ZYLOpusPlayer::enqueueDecoded(const std::shared_ptr<State>& state,
                                   std::shared_ptr<platform::AudioPCMBuffer> buffer, std::int64_t samples) {
  state->jitter.observe(uptimeNanoseconds(), samples);
  state->pendingBuffers.push_back(std::move(buffer));
  // With a target of 3, three buffers are held and the fourth releases all four in order. Once
  // buffering is off, each buffer goes straight through.
  if (state->buffering && state->jitter.targetPackets >= static_cast<std::int64_t>(state->pendingBuffers.size()))
    return;
  state->buffering = false;
  auto ready = std::move(state->pendingBuffers);
  state->pendingBuffers.clear();
  for (auto& pending : ready) schedule(state, std::move(pending));
  if (!state->output->isPlaying()) state->output->play();
}

void ZYLOpusPlayer::schedule(const std::shared_ptr<State>& state, std::shared_ptr<platform::AudioPCMBuffer> buffer) {
  state->queuedBuffers += 1;
  // Read before the buffer is moved away; the frame count is needed afterwards.
  const int frames = buffer->frameLength();
  // The completion takes the lock that the caller already holds, so the output must not run it
  // from within schedule().
  state->output->schedule(std::move(buffer), [weak = std::weak_ptr<State>(state)] {
    const auto state = weak.lock();
    if (!state) return;
    std::lock_guard guard(state->lock);
    // stop() zeroes the count while completions may still be outstanding, so the decrement is held
    // at zero.
    state->queuedBuffers = std::max<std::int64_t>(state->queuedBuffers - 1, 0);
    if (state->queuedBuffers > 0 || state->stopped) return;
    // Ran dry: collect again until the (now larger) target is exceeded.
    state->underruns += 1;
    state->jitter.raise();
    state->buffering = true;
    state->output->pause();
  });
  state->framesWritten += static_cast<std::uint64_t>(frames);
}

void ZYLOpusPlayer::setMuted(bool muted) {
  std::lock_guard guard(state_->lock);
  state_->output->setVolume(muted ? 0.0f : 1.0f);
}

void ZYLOpusPlayer::stop() {
  // Held throughout, so a second caller returns only after the first has finished stopping the
  // output.
  std::lock_guard stopGuard(state_->stopLock);
  {
    std::lock_guard guard(state_->lock);
    if (state_->stopped) return;
    state_->stopped = true;
    state_->queuedBuffers = 0;
    state_->pendingBuffers.clear();
  }
  // Runs without the state lock, so a completion that needs it can finish meanwhile.
  state_->output->stop();
  if (decoder_) {
    // The lock is taken again because enqueue() uses the decoder under it.
    std::lock_guard guard(state_->lock);
    decoder_->reset();
  }
}

ZYLOpusPlayer::PlaybackSnapshot ZYLOpusPlayer::playbackSnapshot() const {
  std::lock_guard guard(state_->lock);
  const auto written = static_cast<std::uint32_t>(state_->framesWritten);
  if (state_->stopped) return {written, 0, state_->underruns};
  // Without a play position nothing counts as played. With 4,800 frames written and 3,840 played,
  // 960 are buffered; a position beyond the written count gives 0. The subtraction uses the full
  // 64-bit count, not the truncated one.
  const std::int64_t played = std::max<std::int64_t>(state_->output->playedSampleTime().value_or(0), 0);
  const std::uint64_t buffered =
      state_->framesWritten > static_cast<std::uint64_t>(played) ? state_->framesWritten - played : 0;
  return {written, static_cast<std::uint32_t>(buffered), state_->underruns};
}

}  // namespace zyl::core
