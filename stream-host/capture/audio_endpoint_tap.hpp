#pragma once
// Captures what one output device plays (its monitor on this system) as the
// stream's system audio: interleaved float PCM at 48 kHz with the stream's
// channel count, stamped with the uptime at delivery. The capture uses it
// instead of the screen source's audio when the profile names an output
// device; any failure here only means there is no tap.
//
// Created, started and stopped on the caller's thread; blocks are consumed
// and `output` is called on the capture's own thread, which holds the tap
// weakly, so a released tap consumes nothing more. stop() is idempotent and
// runs on destruction.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/audio/audio_system.hpp"

namespace zyl::host {

class AudioEndpointTap : public std::enable_shared_from_this<AudioEndpointTap> {
 public:
  // (samples, timestamp in µs)
  using Output = std::function<void(std::span<const float>, std::uint64_t)>;

  // Opens the capture of the device with this uid and checks its format.
  // Throws platform::DomainFailure ("ZYLEndpointTap": the failed step's
  // text and status, or −1 for a format other than float32); nothing stays
  // open then.
  static std::shared_ptr<AudioEndpointTap> create(const std::string& deviceUID, int outputChannels, Output output,
                                                  std::shared_ptr<platform::AudioSystem> system = platform::systemAudio());
  ~AudioEndpointTap();
  AudioEndpointTap(const AudioEndpointTap&) = delete;
  AudioEndpointTap& operator=(const AudioEndpointTap&) = delete;

  // Starts delivering; does nothing when running. Throws platform::DomainFailure.
  void start();
  void stop();
  bool running() const;

 private:
  AudioEndpointTap(int outputChannels, Output output, std::shared_ptr<platform::AudioSystem> system,
                   std::unique_ptr<platform::AudioCapture> capture);
  void consume(const platform::PcmBlock& block);

  const int outputChannels_;
  const Output output_;
  const std::shared_ptr<platform::AudioSystem> system_;
  platform::PcmFormat format_;
  mutable std::mutex mutex_;
  std::unique_ptr<platform::AudioCapture> capture_;
  bool running_ = false;
};

}  // namespace zyl::host
