#pragma once
// The audio output that received streams play through: a player that takes
// PCM buffers (32-bit float, 48 kHz, one plane per channel) in order, plays
// them, and reports each one played on its own audio thread. The system's
// output is the PulseAudio server where one answers, else a null device paced
// by a real-time clock that consumes frames at 48 kHz as a sound card would.
// Tests use the null device on a manual clock and capture what it plays.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zyl::platform {

inline constexpr int kAudioSampleRate = 48'000;

// PCM frames, one float plane per channel. Not synchronised: filled by one
// thread, then handed to an output as shared and read-only.
class AudioPCMBuffer {
 public:
  // Throws std::invalid_argument for fewer than 1 channel or a negative capacity.
  AudioPCMBuffer(int channels, int frameCapacity);

  int channels() const { return channels_; }
  int frameCapacity() const { return capacity_; }
  int frameLength() const { return length_; }
  // Clamped to 0..capacity.
  void setFrameLength(int frames);
  float* channel(int index) { return samples_.data() + static_cast<std::size_t>(index) * capacity_; }
  const float* channel(int index) const { return samples_.data() + static_cast<std::size_t>(index) * capacity_; }

 private:
  int channels_;
  int capacity_;
  int length_ = 0;
  std::vector<float> samples_;
};

// Thread-safe. Completions run on the output's audio thread with no lock
// of the output held; they may call pause(), play() and the queries. An
// output must not be destroyed from one of its own completions.
class AudioOutput {
 public:
  using Completion = std::function<void()>;

  virtual ~AudioOutput() = default;
  virtual int channels() const = 0;
  // Queues `buffer` behind those already scheduled; `played` runs once its
  // frames have been played. Ignored after stop().
  virtual void schedule(std::shared_ptr<const AudioPCMBuffer> buffer, Completion played) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual bool isPlaying() const = 0;
  virtual void setVolume(float volume) = 0;
  virtual float volume() const = 0;
  // Frames taken from scheduled buffers since the first play(); absent before.
  virtual std::optional<std::int64_t> playedSampleTime() const = 0;
  // Final: drops scheduled buffers without their completions and ends the audio thread.
  virtual void stop() = 0;
};

class NullAudioOutput final : public AudioOutput {
 public:
  // realTime: an "audio" thread consumes 480 frames every 10 ms. manual:
  // nothing plays until render() is called.
  enum class Clock { realTime, manual };

  NullAudioOutput(int channels, Clock clock);
  ~NullAudioOutput() override;

  int channels() const override { return channels_; }
  void schedule(std::shared_ptr<const AudioPCMBuffer> buffer, Completion played) override;
  void play() override;
  void pause() override;
  bool isPlaying() const override;
  void setVolume(float volume) override;
  float volume() const override;
  std::optional<std::int64_t> playedSampleTime() const override;
  void stop() override;

  // Plays up to `frames` frames now, as if the device had asked for them,
  // and runs the completions of finished buffers on the calling thread.
  // Returns the frames taken from buffers (none while paused or stopped).
  // With `interleaved`, also writes frames × channels samples there (volume
  // applied, silence where nothing was scheduled).
  std::int64_t render(std::int64_t frames, float* interleaved = nullptr);
  // Keeps every frame played (volume applied) while on.
  void setCapture(bool on);
  // One sample vector per channel.
  std::vector<std::vector<float>> captured() const;

 private:
  struct Scheduled {
    std::shared_ptr<const AudioPCMBuffer> buffer;
    Completion played;
    int offset = 0;
  };

  void runClock(std::stop_token stop);

  const int channels_;
  mutable std::mutex mutex_;
  std::deque<Scheduled> scheduled_;
  bool playing_ = false;
  bool stopped_ = false;
  bool everPlayed_ = false;
  float volume_ = 1.0f;
  std::int64_t played_ = 0;
  bool capture_ = false;
  std::vector<std::vector<float>> captured_;
  std::jthread clock_;
};

// The system's audio output for `channels` channels: PulseAudio when a
// server accepts the stream, otherwise the real-time null device.
std::unique_ptr<AudioOutput> makeAudioOutput(int channels);
// The PulseAudio output alone; nothing when no server accepts the stream.
std::unique_ptr<AudioOutput> makePulseAudioOutput(int channels);

}  // namespace zyl::platform
