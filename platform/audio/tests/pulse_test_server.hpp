#pragma once
// The test process's PulseAudio server (tests/support/pulse_server.hpp) and
// a player that puts a sine into one of its sinks. Header-only so that every
// component's tests can use it.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/synthetic_audio_system.hpp"
#include "tests/support/pulse_server.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::test {

// The server, started on first use and kept until the process ends.
inline const std::string& pulseTestServerAddress() {
  static const auto server = PulseServer::start();
  if (!server) throw std::runtime_error("the tests' PulseAudio server did not start");
  return server->address();
}

// Points libpulse at the process's server while it lives.
class PulseTestServer {
 public:
  PulseTestServer() : environment_("PULSE_SERVER", pulseTestServerAddress()) {}

 private:
  ScopedEnvironment environment_;
};

// Plays a stereo sine of `frequency` Hz at 48 kHz into `sink` until destroyed.
class SinePlayer {
 public:
  SinePlayer(const std::string& sink, double frequency, float amplitude = 0.5f) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48'000, 2};
    int error = 0;
    stream_.reset(pa_simple_new(nullptr, "ZYL Stream test", PA_STREAM_PLAYBACK, sink.c_str(), "sine", &spec, nullptr,
                                nullptr, &error));
    if (!stream_) throw std::runtime_error(std::string("cannot play into the test sink: ") + pa_strerror(error));
    thread_ = std::jthread([this, frequency, amplitude](std::stop_token stop) {
      std::size_t start = 0;
      while (!stop.stop_requested()) {
        const auto samples = platform::sineWave(frequency, 48'000, 2, 480, amplitude, start);
        start += 480;
        int error = 0;
        if (pa_simple_write(stream_.get(), samples.data(), samples.size() * sizeof(float), &error) < 0) return;
      }
    });
  }
  ~SinePlayer() { thread_ = {}; }

 private:
  struct Free {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
  };
  std::unique_ptr<pa_simple, Free> stream_;
  std::jthread thread_;
};

}  // namespace zyl::test
