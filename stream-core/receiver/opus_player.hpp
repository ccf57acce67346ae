#pragma once
// Plays a received stream's audio: decodes Opus packets (stereo, 5.1 or
// 7.1) to 48 kHz float PCM, or takes 10 ms blocks of 16-bit stereo PCM, and
// feeds them through a small adaptive jitter buffer to the audio output.
//
// Thread-safe: every method takes `lock`; stop() is serialised by its own
// lock and stops the output outside `lock`. Completions of played buffers
// run on the output's audio thread and reach the player's state weakly.
// Destruction stops the player.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio_output.hpp"
#include "stream-core/receiver/adaptive_audio_jitter.hpp"

namespace zyl::core {

class ZYLOpusPlayer {
 public:
  struct PlaybackSnapshot {
    std::uint32_t framesWritten;   // low 32 bits
    std::uint32_t bufferedFrames;  // written and not yet played; 0 once stopped
    std::uint32_t underruns;
    friend bool operator==(const PlaybackSnapshot&, const PlaybackSnapshot&) = default;
  };
  struct PCMChannels {
    int count;
  };

  // channels 2, 6 or 8, else ZYLStreamReceiverError::unsupportedFormat;
  // audioUnavailable when the decoder cannot be made. `output`: the system's
  // output when null.
  ZYLOpusPlayer(int channels, bool equalizerEnabled, bool decodeOpus,
                std::shared_ptr<platform::AudioOutput> output = nullptr);
  // A PCM-only player: no decoder, no equaliser.
  explicit ZYLOpusPlayer(PCMChannels pcmChannels, std::shared_ptr<platform::AudioOutput> output = nullptr);
  ~ZYLOpusPlayer();
  ZYLOpusPlayer(const ZYLOpusPlayer&) = delete;
  ZYLOpusPlayer& operator=(const ZYLOpusPlayer&) = delete;

  // The Opus identification header this player decodes with: 19 bytes for
  // stereo (mapping family 0), 27 for 5.1 and 29 for 7.1 (family 1).
  static std::vector<std::uint8_t> opusHead(int channels);

  // One Opus packet of `samplesPerChannel` samples per channel. Throws
  // ZYLStreamReceiverError::audioUnavailable when it cannot be decoded into
  // that many frames or gives none; does nothing once stopped.
  void enqueue(std::span<const std::uint8_t> packet, std::int64_t samplesPerChannel);
  // 960 interleaved 16-bit stereo samples (10 ms), on a stereo PCM-only
  // player; anything else throws audioUnavailable. Dropped (and the jitter
  // target raised) while more than 9 buffers are queued or pending.
  void enqueuePCM(std::span<const std::int16_t> block);
  void setMuted(bool muted);
  // Once; later calls do nothing.
  void stop();
  PlaybackSnapshot playbackSnapshot() const;

  int channels() const { return channels_; }
  bool decodesOpus() const { return decoder_ != nullptr; }

 private:
  struct State;
  struct Decoder;

  // Both called with the state's lock held.
  static void enqueueDecoded(const std::shared_ptr<State>& state,
                             std::shared_ptr<platform::AudioPCMBuffer> buffer, std::int64_t samples);
  static void schedule(const std::shared_ptr<State>& state, std::shared_ptr<platform::AudioPCMBuffer> buffer);

  const int channels_;
  std::shared_ptr<State> state_;
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace zyl::core
