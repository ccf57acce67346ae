/*
 * Captures what an output device plays and passes it to a callback as samples in the requested
 * channel count at the engine's rate, with a timestamp. create() opens the capture and checks its
 * format, start() connects it to consume(), and stop() gives the capture up for good. The mutex
 * guards the running flag and the capture pointer; consume() does not take it.
 */
#include "stream-host/capture/audio_endpoint_tap.hpp"

#include <cmath>
#include <string>

#include "platform/clock.hpp"
#include "platform/domain_error.hpp"
#include "stream-host/encoding/pcm_conversion.hpp"

namespace zyl::host {
namespace {

constexpr std::string_view kDomain = "ZYLEndpointTap";

std::string_view stepText(platform::AudioCaptureStep step) {
  using platform::AudioCaptureStep;
  switch (step) {
    case AudioCaptureStep::createTap: return "Membuat endpoint tap";
    case AudioCaptureStep::createAggregate: return "Membuat aggregate endpoint";
    case AudioCaptureStep::readFormat: return "Membaca format endpoint";
    case AudioCaptureStep::createIOProc: return "Membuat endpoint IOProc";
    case AudioCaptureStep::startDevice: return "Memulai endpoint capture";
  }
  return {};
}

// The status serves as the code and appears in the text: -50 from startDevice reads "Memulai
// endpoint capture gagal (-50)".
platform::DomainFailure tapFailure(const platform::AudioSystemError& error) {
  return platform::DomainFailure({std::string(kDomain), error.status(),
                                  std::string(stepText(error.step())) + " gagal (" + std::to_string(error.status()) + ")"});
}

}  // namespace

std::shared_ptr<AudioEndpointTap> AudioEndpointTap::create(const std::string& deviceUID, int outputChannels,
                                                           Output output,
                                                           std::shared_ptr<platform::AudioSystem> system) {
  std::unique_ptr<platform::AudioCapture> capture;
  try {
    capture = system->openOutputCapture(deviceUID);
  } catch (const platform::AudioSystemError& error) {
    throw tapFailure(error);
  }
  if (capture->format().sampleFormat != platform::PcmSampleFormat::float32)
    throw platform::DomainFailure({std::string(kDomain), -1, "Format endpoint bukan PCM Float32 yang didukung"});
  // A shared_ptr has to own the tap because start() relies on weak_from_this().
  return std::shared_ptr<AudioEndpointTap>(
      new AudioEndpointTap(outputChannels, std::move(output), std::move(system), std::move(capture)));
}

// The format is read through the parameter before the last initialiser empties it, so format_ must
// stay declared ahead of capture_.
AudioEndpointTap::AudioEndpointTap(int outputChannels, Output output, std::shared_ptr<platform::AudioSystem> system,
                                   std::unique_ptr<platform::AudioCapture> capture)
    : outputChannels_(outputChannels),
      output_(std::move(output)),
      system_(std::move(system)),
      format_(capture->format()),
      capture_(std::move(capture)) {}

AudioEndpointTap::~AudioEndpointTap() { stop(); }

void AudioEndpointTap::start() {
  std::lock_guard lock(mutex_);
  // A repeated start does nothing, and neither does one after stop(), which leaves no capture.
  if (running_ || !capture_) return;
  // The tap owns the capture that receives this callback, so a strong reference could keep both
  // alive forever. Blocks arriving once the tap is gone are dropped.
  std::weak_ptr<AudioEndpointTap> weak = weak_from_this();
  try {
    capture_->start([weak](const platform::PcmBlock& block) {
      if (const auto tap = weak.lock()) tap->consume(block);
    });
  } catch (const platform::AudioSystemError& error) {
    throw tapFailure(error);
  }
  // Reached only on success; after a failure the flag stays false and start() can be tried again.
  running_ = true;
}

void AudioEndpointTap::stop() {
  std::unique_ptr<platform::AudioCapture> capture;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    // Taken out under the lock but stopped outside it, so a callback calling running() meanwhile
    // is not blocked. A second stop() finds null.
    capture = std::move(capture_);
  }
  if (capture) capture->stop();
}

bool AudioEndpointTap::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void AudioEndpointTap::consume(const platform::PcmBlock& block) {
  // The capture's format is checked at creation; blocks carry it.
  auto samples = pickChannels(block, outputChannels_, false);
  if (samples.empty()) return;
  // Keeps a zero or negative rate away from the resampler.
  const double rate = std::max(format_.sampleRate, 1.0);
  // Differences up to 0.5 Hz pass through without resampling.
  if (std::abs(rate - kEngineSampleRate) > 0.5)
    samples = resampleLinear(samples, outputChannels_, rate, kEngineSampleRate);
  // Read after conversion, so it marks the hand-over, not the moment of capture.
  const auto timestamp = static_cast<std::uint64_t>(platform::monotonicNow().count() / 1'000);
  output_(samples, timestamp);
}

}  // namespace zyl::host
