/*
 * Plays queued PCM buffers without a sound device. schedule() appends to the queue, and render()
 * drains it from the front while playing, applying the volume and counting the frames taken.
 * render() is driven by the clock thread every 10 ms or directly by a caller. One mutex guards the
 * queue, flags, counter and captured samples, and completions run after it is released. After
 * stop(), schedule() and play() do nothing.
 */
#include "platform/audio_output.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zyl::platform {

AudioPCMBuffer::AudioPCMBuffer(int channels, int frameCapacity)
    : channels_(channels), capacity_(frameCapacity) {
  if (channels < 1 || frameCapacity < 0) throw std::invalid_argument("audio buffer shape");
  // Both factors are widened first so that a large shape does not overflow int. The length stays 0
  // until setFrameLength(), so capacity alone makes nothing play.
  samples_.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(frameCapacity), 0.0f);
}

void AudioPCMBuffer::setFrameLength(int frames) { length_ = std::clamp(frames, 0, capacity_); }

NullAudioOutput::NullAudioOutput(int channels, Clock clock) : channels_(channels) {
  if (channels < 1) throw std::invalid_argument("audio channels");
  captured_.resize(static_cast<std::size_t>(channels));
  // Started last, because render() on that thread uses the planes sized above.
  if (clock == Clock::realTime) clock_ = std::jthread([this](std::stop_token stop) { runClock(stop); });
}

NullAudioOutput::~NullAudioOutput() { stop(); }

void NullAudioOutput::schedule(std::shared_ptr<const AudioPCMBuffer> buffer, Completion played) {
  if (!buffer) return;
  std::lock_guard guard(mutex_);
  if (stopped_) return;
  scheduled_.push_back({std::move(buffer), std::move(played), 0});
}

void NullAudioOutput::play() {
  std::lock_guard guard(mutex_);
  if (stopped_) return;
  playing_ = true;
  everPlayed_ = true;
}

void NullAudioOutput::pause() {
  std::lock_guard guard(mutex_);
  playing_ = false;
}

bool NullAudioOutput::isPlaying() const {
  std::lock_guard guard(mutex_);
  return playing_;
}

void NullAudioOutput::setVolume(float volume) {
  std::lock_guard guard(mutex_);
  volume_ = volume;
}

float NullAudioOutput::volume() const {
  std::lock_guard guard(mutex_);
  return volume_;
}

std::optional<std::int64_t> NullAudioOutput::playedSampleTime() const {
  std::lock_guard guard(mutex_);
  if (!everPlayed_) return std::nullopt;
  return played_;
}

void NullAudioOutput::stop() {
  std::deque<Scheduled> dropped;
  {
    std::lock_guard guard(mutex_);
    stopped_ = true;
    playing_ = false;
    // Swapped out so that the buffers and completions are destroyed after the lock is released: a
    // destructor that called back into this output would otherwise deadlock.
    dropped.swap(scheduled_);
  }
  // A completion that calls stop() may be on the clock thread, which cannot join itself.
  if (clock_.joinable() && clock_.get_id() != std::this_thread::get_id()) {
    clock_.request_stop();
    clock_.join();
  }
}

std::int64_t NullAudioOutput::render(std::int64_t frames, float* interleaved) {
  std::vector<Completion> finished;
  std::int64_t taken = 0;
  if (interleaved) std::fill_n(interleaved, frames * channels_, 0.0f);
  {
    std::lock_guard guard(mutex_);
    while (playing_ && !stopped_ && taken < frames && !scheduled_.empty()) {
      Scheduled& front = scheduled_.front();
      const AudioPCMBuffer& buffer = *front.buffer;
      // With a 1,024-frame buffer and 480-frame calls, the counts are 480, 480 and 64; the third
      // call then takes its other 416 frames from the next buffer.
      const int count = static_cast<int>(std::min<std::int64_t>(buffer.frameLength() - front.offset, frames - taken));
      if (interleaved) {
        // Output channels the buffer lacks keep the zeros filled in above; surplus buffer channels
        // are not played.
        const int shared = std::min(channels_, buffer.channels());
        for (int c = 0; c < shared; ++c) {
          const float* in = buffer.channel(c) + front.offset;
          float* out = interleaved + taken * channels_ + c;
          for (int i = 0; i < count; ++i) out[static_cast<std::ptrdiff_t>(i) * channels_] = in[i] * volume_;
        }
      }
      if (capture_) {
        for (int c = 0; c < channels_; ++c) {
          auto& out = captured_[static_cast<std::size_t>(c)];
          if (c < buffer.channels()) {
            const float* in = buffer.channel(c) + front.offset;
            for (int i = 0; i < count; ++i) out.push_back(in[i] * volume_);
          } else {
            out.insert(out.end(), static_cast<std::size_t>(count), 0.0f);
          }
        }
      }
      front.offset += count;
      taken += count;
      played_ += count;
      // A buffer of length 0 takes no frames but still completes in its turn.
      if (front.offset >= buffer.frameLength()) {
        if (front.played) finished.push_back(std::move(front.played));
        scheduled_.pop_front();
      }
    }
  }
  for (Completion& completion : finished) completion();
  return taken;
}

void NullAudioOutput::setCapture(bool on) {
  std::lock_guard guard(mutex_);
  capture_ = on;
}

std::vector<std::vector<float>> NullAudioOutput::captured() const {
  std::lock_guard guard(mutex_);
  return captured_;
}

void NullAudioOutput::runClock(std::stop_token stop) {
  pthread_setname_np(pthread_self(), "audio");
  constexpr auto kPeriod = std::chrono::milliseconds(10);
  constexpr std::int64_t kFramesPerPeriod = kAudioSampleRate / 100;
  auto next = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    // Each deadline follows from the previous one, not from the wake-up time, so late wake-ups do
    // not add up and the average rate stays at 48 kHz.
    next += kPeriod;
    std::this_thread::sleep_until(next);
    render(kFramesPerPeriod);
  }
}

std::unique_ptr<AudioOutput> makeAudioOutput(int channels) {
  if (auto pulse = makePulseAudioOutput(channels)) return pulse;
  return std::make_unique<NullAudioOutput>(channels, NullAudioOutput::Clock::realTime);
}

}  // namespace zyl::platform
