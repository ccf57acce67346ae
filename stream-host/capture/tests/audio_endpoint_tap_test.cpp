/*
 * Drives an endpoint tap from creation through start, delivery and stop, and checks the blocks,
 * timestamps and errors that come out. Except for the last test, the cases use a synthetic audio
 * system whose deliver() has the consumer called by the time it returns, so results are read
 * straight after it. The last test taps a sink of a PulseAudio test server, where blocks arrive on
 * another thread and are collected under a mutex.
 */
#include "stream-host/capture/audio_endpoint_tap.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/audio/pulse_audio_system.hpp"
#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/audio/tests/pulse_test_server.hpp"
#include "platform/clock.hpp"
#include "platform/domain_error.hpp"
#include "stream-host/encoding/tests/domain_error_of.hpp"

namespace zyl::host {
namespace {

using platform::AudioCaptureStep;
using platform::OwnedPcmBlock;
using platform::PcmFormat;
using platform::PcmSampleFormat;
using platform::SyntheticAudioSystem;

struct Delivery {
  std::vector<float> samples;
  std::uint64_t timestamp;
};

// The device's record and its capture format share channels and rate, so a test that delivers a
// block in the same format matches what the tap was told when it was created.
std::shared_ptr<SyntheticAudioSystem> systemWith(PcmFormat format) {
  auto system = std::make_shared<SyntheticAudioSystem>();
  SyntheticAudioSystem::Device speakers;
  speakers.record = {7, "speakers", "Speakers", format.channels, format.sampleRate, platform::AudioTransport::usb};
  speakers.captureFormat = format;
  system->addDevice(speakers);
  return system;
}

TEST(AudioEndpointTap, ConvertsEachBlockWithoutClampingAndStampsItWithTheUptime) {
  // The uptime is pinned at 5 s, which is why the delivery is expected at 5'000'000 microseconds.
  // The block itself carries a default time, so a stamp taken from the block would not match.
  platform::ScopedTestClock clock(std::chrono::seconds(5));
  auto system = systemWith({PcmSampleFormat::float32, true, 2, 96'000});
  std::vector<Delivery> deliveries;
  auto tap = AudioEndpointTap::create("speakers", 2, [&](std::span<const float> samples, std::uint64_t timestamp) {
    deliveries.push_back({{samples.begin(), samples.end()}, timestamp});
  }, system);
  tap->start();

  // Ten milliseconds of stereo at 96 kHz: 960 frames in, 480 frames out at 48 kHz, hence 2 * 480
  // floats. The value 1.5 lies above full scale, so a clamp to 1.0 anywhere on the way would show
  // in the first sample.
  std::vector<float> loud(2 * 960, 1.5f);
  system->deliver("speakers",
                  OwnedPcmBlock::fromFloats({PcmSampleFormat::float32, true, 2, 96'000}, loud, {}).view());
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].samples.size(), 2u * 480);
  EXPECT_EQ(deliveries[0].samples[0], 1.5f);
  EXPECT_EQ(deliveries[0].timestamp, 5'000'000u);

  // A block without bytes gives nothing.
  const OwnedPcmBlock empty({PcmSampleFormat::float32, true, 2, 96'000}, {{}}, {});
  system->deliver("speakers", empty.view());
  EXPECT_EQ(deliveries.size(), 1u);
}

TEST(AudioEndpointTap, SurroundIsReorderedAndRatesNearTheEngineRateAreKept) {
  // The rate is 0.4 Hz off 48 kHz. Two frames go in and the same two must come out, with values
  // untouched by interpolation, so such a rate has to count as the engine rate.
  auto system = systemWith({PcmSampleFormat::float32, false, 6, 48'000.4});
  std::vector<Delivery> deliveries;
  auto tap = AudioEndpointTap::create("speakers", 6, [&](std::span<const float> samples, std::uint64_t timestamp) {
    deliveries.push_back({{samples.begin(), samples.end()}, timestamp});
  }, system);
  tap->start();
  // Two planar frames, channel c holding c.
  std::vector<float> frames = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
  system->deliver("speakers",
                  OwnedPcmBlock::fromFloats({PcmSampleFormat::float32, false, 6, 48'000.4}, frames, {}).view());
  ASSERT_EQ(deliveries.size(), 1u);
  // Output slots take input channels 0, 2, 1, 4, 5, 3: channels 1 and 2 trade places, and channel
  // 3 moves behind 4 and 5. As channel c holds the value c, the expected values are the channel
  // order itself.
  EXPECT_EQ(deliveries[0].samples, (std::vector<float>{0, 2, 1, 4, 5, 3, 0, 2, 1, 4, 5, 3}));
}

TEST(AudioEndpointTap, FailuresNameTheirStepAndLeaveNothingOpen) {
  auto system = systemWith({PcmSampleFormat::float32, true, 2, 48'000});
  // An empty step injects no failure; that case fails because no device has its uid. Otherwise the
  // injected status must come back both as the error code and inside the parentheses of the text.
  struct Case {
    std::string uid;
    std::optional<AudioCaptureStep> step;
    int status;
    platform::DomainError error;
  };
  const Case cases[] = {
      {"absent", std::nullopt, 0, {"ZYLEndpointTap", -1, "Membuat endpoint tap gagal (-1)"}},
      {"speakers", AudioCaptureStep::createTap, 560947818, {"ZYLEndpointTap", 560947818, "Membuat endpoint tap gagal (560947818)"}},
      {"speakers", AudioCaptureStep::createAggregate, 7, {"ZYLEndpointTap", 7, "Membuat aggregate endpoint gagal (7)"}},
      {"speakers", AudioCaptureStep::readFormat, 8, {"ZYLEndpointTap", 8, "Membaca format endpoint gagal (8)"}},
  };
  for (const auto& c : cases) {
    if (c.step) system->failCapture(c.uid, *c.step, c.status);
    EXPECT_EQ(test::domainErrorOf([&] { AudioEndpointTap::create(c.uid, 2, nullptr, system); }), c.error);
    // A create() that throws hands back no object to stop, so whatever it opened before the
    // failing step has to be released on the way out.
    EXPECT_EQ(system->openCaptures(), 0u);
  }

  // Here the endpoint can be read but its samples are int16. The refusal uses code -1 with its own
  // text and must also close what was opened.
  auto integer = systemWith({PcmSampleFormat::int16, true, 2, 48'000});
  EXPECT_EQ(test::domainErrorOf([&] { AudioEndpointTap::create("speakers", 2, nullptr, integer); }),
            (platform::DomainError{"ZYLEndpointTap", -1, "Format endpoint bukan PCM Float32 yang didukung"}));
  EXPECT_EQ(integer->openCaptures(), 0u);
}

TEST(AudioEndpointTap, StartsOnceAndAFailedStartLeavesOnlyStopToDo) {
  auto system = systemWith({PcmSampleFormat::float32, true, 2, 48'000});
  auto tap = AudioEndpointTap::create("speakers", 2, [](std::span<const float>, std::uint64_t) {}, system);
  tap->start();
  // A second start() must not begin another capture, so the count stays at 1. The second stop()
  // below is likewise harmless.
  tap->start();
  EXPECT_EQ(system->runningCaptures("speakers"), 1u);
  tap->stop();
  tap->stop();
  EXPECT_EQ(system->openCaptures(), 0u);

  // Both steps belong to start(), so create() succeeds and the error appears later. The failed tap
  // is not running, and stop() must still bring the open captures to zero.
  for (const auto step : {AudioCaptureStep::createIOProc, AudioCaptureStep::startDevice}) {
    system->failCapture("speakers", step, 5);
    auto failing = AudioEndpointTap::create("speakers", 2, nullptr, system);
    const auto error = test::domainErrorOf([&] { failing->start(); });
    EXPECT_EQ(error.description, step == AudioCaptureStep::createIOProc ? "Membuat endpoint IOProc gagal (5)"
                                                                        : "Memulai endpoint capture gagal (5)");
    EXPECT_FALSE(failing->running());
    failing->stop();
    EXPECT_EQ(system->openCaptures(), 0u);
  }
}

TEST(AudioEndpointTap, AReleasedTapConsumesNothing) {
  auto system = systemWith({PcmSampleFormat::float32, true, 2, 48'000});
  int calls = 0;
  auto tap = AudioEndpointTap::create("speakers", 2, [&](std::span<const float>, std::uint64_t) { ++calls; }, system);
  tap->start();
  // The tap is destroyed without a stop(). The zero returned by deliver() and the untouched
  // counter show that destruction alone detaches the consumer, whose captured references may be
  // gone by then.
  tap.reset();
  EXPECT_EQ(system->deliver("speakers", OwnedPcmBlock::fromFloats({}, std::vector<float>(960, 0.1f), {}).view()), 0u);
  EXPECT_EQ(calls, 0);
}

// A tone played into a real sink comes out of the tap at 48 kHz.
TEST(AudioEndpointTap, TapsWhatAPulseAudioSinkPlays) {
  test::PulseTestServer server;
  test::SinePlayer player("zyl_tap", 1'000.0, 0.5f);
  // The mutex, the condition variable and the samples are declared before the tap, so they are
  // destroyed after it and outlive the consumer that uses them.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<float> samples;
  auto tap = AudioEndpointTap::create(
      "zyl_tap", 2,
      [&](std::span<const float> block, std::uint64_t) {
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), block.begin(), block.end());
        arrived.notify_all();
      },
      platform::makePulseAudioSystem());
  tap->start();
  {
    std::unique_lock lock(mutex);
    // The predicate waits for 96'000 floats, which is one second of stereo at 48 kHz. The
    // surrounding scope releases the lock before the tap is stopped.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return samples.size() >= 2u * 48'000; }));
  }
  // Stopping comes before taking the mutex again: a consumer call still under way needs that mutex
  // to finish.
  tap->stop();
  std::lock_guard lock(mutex);
  // The last quarter second, well after the sink started playing.
  const std::vector<float> tail(samples.end() - 2 * 12'000, samples.end());
  // Correlates the first channel with a cosine and a sine, so the tone's phase does not matter,
  // and scales by 2/N to give its amplitude. The 12'000 frames hold 250 whole periods at 1'000 Hz
  // and 275 at 1'100 Hz, so a pure 1 kHz tone of amplitude 0.5 reads about 0.5 at the first and
  // about 0 at the second.
  const auto level = [&](double frequency) {
    double cosine = 0;
    double sine = 0;
    for (std::size_t i = 0; i < tail.size(); i += 2) {
      const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i / 2) / 48'000.0;
      cosine += tail[i] * std::cos(phase);
      sine += tail[i] * std::sin(phase);
    }
    return 2 * std::hypot(cosine, sine) / static_cast<double>(tail.size() / 2);
  };
  EXPECT_NEAR(level(1'000.0), 0.5, 0.05);
  EXPECT_LT(level(1'100.0), 0.05);
}

}  // namespace
}  // namespace zyl::host
