/*
 * Plays audio through PulseAudio's blocking simple API. Callers' controls and buffers go to a
 * NullAudioOutput engine; a writer thread renders samples from it and writes them to the stream,
 * so once that thread runs no other method touches the stream. The factory opens the stream first
 * and builds the output only when that succeeded.
 */
#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_output.hpp"
#include "platform/log.hpp"

namespace zyl::platform {
namespace {

constexpr int kFramesPerWrite = kAudioSampleRate / 100;  // 10 ms

// Closes the connection without draining it, so sound the server has not yet played may be cut
// off.
struct PulseFree {
  void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};
using PulseStream = std::unique_ptr<pa_simple, PulseFree>;

// Decoded 5.1 and 7.1 arrive in the Opus (Vorbis) channel order.
pa_channel_map channelMap(int channels) {
  pa_channel_map map;
  pa_channel_map_init(&map);
  map.channels = static_cast<std::uint8_t>(channels);
  // Entry i names the speaker of sample i in each interleaved frame: with six channels, sample 1
  // is the front centre and sample 5 the LFE. A wrong order here would send sound to the wrong
  // speakers without any error.
  if (channels == 6) {
    const pa_channel_position_t order[] = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_CENTER,
                                           PA_CHANNEL_POSITION_FRONT_RIGHT, PA_CHANNEL_POSITION_REAR_LEFT,
                                           PA_CHANNEL_POSITION_REAR_RIGHT, PA_CHANNEL_POSITION_LFE};
    std::copy(std::begin(order), std::end(order), map.map);
  } else if (channels == 8) {
    const pa_channel_position_t order[] = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_CENTER,
                                           PA_CHANNEL_POSITION_FRONT_RIGHT, PA_CHANNEL_POSITION_SIDE_LEFT,
                                           PA_CHANNEL_POSITION_SIDE_RIGHT, PA_CHANNEL_POSITION_REAR_LEFT,
                                           PA_CHANNEL_POSITION_REAR_RIGHT, PA_CHANNEL_POSITION_LFE};
    std::copy(std::begin(order), std::end(order), map.map);
  } else {
    pa_channel_map_init_auto(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_DEFAULT);
  }
  return map;
}

// Plays through a PulseAudio stream. The null device on a manual clock keeps
// the queue, completions and counters; the writer thread asks it for 10 ms
// at a time, and the server's blocking write paces it in real time.
class PulseAudioOutput final : public AudioOutput {
 public:
  PulseAudioOutput(int channels, PulseStream stream)
      : engine_(channels, NullAudioOutput::Clock::manual), stream_(std::move(stream)) {
    // Started in the body, once the engine and stream that run() uses are built.
    writer_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  ~PulseAudioOutput() override { stop(); }

  int channels() const override { return engine_.channels(); }
  void schedule(std::shared_ptr<const AudioPCMBuffer> buffer, Completion played) override {
    engine_.schedule(std::move(buffer), std::move(played));
  }
  void play() override { engine_.play(); }
  void pause() override { engine_.pause(); }
  bool isPlaying() const override { return engine_.isPlaying(); }
  void setVolume(float volume) override { engine_.setVolume(volume); }
  float volume() const override { return engine_.volume(); }
  std::optional<std::int64_t> playedSampleTime() const override { return engine_.playedSampleTime(); }
  void stop() override {
    engine_.stop();
    // A thread cannot join itself, so a call made on the writer thread stops only the engine. From
    // elsewhere the join waits for the write under way; repeated calls find nothing joinable.
    if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) {
      writer_.request_stop();
      writer_.join();
    }
  }

 private:
  void run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "audio");
    std::vector<float> samples(static_cast<std::size_t>(kFramesPerWrite) * engine_.channels());
    while (!stop.stop_requested()) {
      // There is no check for playing or paused: each round writes what the engine rendered, so
      // the blocking write sets the pace in either state.
      engine_.render(kFramesPerWrite, samples.data());
      int error = 0;
      if (pa_simple_write(stream_.get(), samples.data(), samples.size() * sizeof(float), &error) < 0) {
        log::error("audio", std::string("PulseAudio write failed: ") + pa_strerror(error));
        // Keep consuming in real time so queued buffers still complete.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

  NullAudioOutput engine_;
  PulseStream stream_;
  // Declared last so that it is destroyed first, while the engine and stream still exist.
  std::jthread writer_;
};

}  // namespace

std::unique_ptr<AudioOutput> makePulseAudioOutput(int channels) {
  // The upper bound also keeps the casts of the count to eight bits lossless.
  if (channels < 1 || channels > static_cast<int>(PA_CHANNELS_MAX)) return nullptr;
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kAudioSampleRate, static_cast<std::uint8_t>(channels)};
  const pa_channel_map map = channelMap(channels);
  // About 40 ms in the server keeps latency low without starving it.
  pa_buffer_attr attributes;
  // The largest unsigned value leaves a field to the server's default.
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  // In bytes: four writes of 10 ms each. At 48000 Hz in stereo that would be 4 * 480 * 2 * 4 =
  // 15360.
  attributes.tlength = static_cast<std::uint32_t>(4 * kFramesPerWrite * channels * sizeof(float));
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  // The null server and device names select the user's defaults. Failure to connect gives the
  // caller a null pointer, just as a bad channel count does.
  PulseStream stream(pa_simple_new(nullptr, "ZYL Stream", PA_STREAM_PLAYBACK, nullptr, "Stream audio", &spec, &map,
                                   &attributes, &error));
  if (!stream) return nullptr;
  return std::make_unique<PulseAudioOutput>(channels, std::move(stream));
}

}  // namespace zyl::platform
