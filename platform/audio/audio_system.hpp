#pragma once
// The host's view of the machine's audio: the output devices with their
// mute switches, a capture of what an output device plays (its monitor), and
// a microphone capture. PulseAudio provides it where a server answers
// (pulse_audio_system.hpp); tests script a synthetic one
// (synthetic_audio_system.hpp).
//
// Every query is a synchronous read of the current state; nothing is cached.
// Implementations are thread-safe. Captures deliver blocks on a thread of
// their own (one per capture), never on the thread that starts or stops
// them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media_time.hpp"

namespace zyl::platform {

enum class PcmSampleFormat { float32, int16, other };

struct PcmFormat {
  PcmSampleFormat sampleFormat = PcmSampleFormat::float32;
  // Planar data has one buffer per channel.
  bool interleaved = true;
  int channels = 2;
  double sampleRate = 48'000;

  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// Bytes of one buffer of a block; `data` may be null (a buffer without data).
struct PcmBuffer {
  const void* data = nullptr;
  std::size_t bytes = 0;
};

// One captured block of PCM in its source format. The buffers belong to the
// deliverer and are valid only during the call that hands the block over.
struct PcmBlock {
  PcmFormat format;
  std::span<const PcmBuffer> buffers;
  MediaTime presentationTime;

  // Bytes of one sample.
  std::size_t sampleBytes() const;
  // Frames in the block, from the first buffer's size (0 without buffers or
  // for a sample format of unknown size).
  std::size_t frames() const;
};

// What an output device is connected through.
enum class AudioTransport { aggregate, hdmi, usb, virtualDevice, builtIn, airPlay, bluetooth, other };

// One output device as the system describes it; a field that could not be
// read is absent.
struct AudioDeviceRecord {
  std::uint32_t id = 0;
  std::optional<std::string> uid;
  std::optional<std::string> name;
  // Output channels; absent when the device's configuration cannot be read.
  std::optional<int> outputChannels;
  std::optional<double> nominalSampleRate;
  std::optional<AudioTransport> transport;

  friend bool operator==(const AudioDeviceRecord&, const AudioDeviceRecord&) = default;
};

// One capture source that records what a person says (a microphone).
struct MicrophoneDevice {
  std::string id;    // what openMicrophoneCapture takes
  std::string name;  // as the system describes it to people

  friend bool operator==(const MicrophoneDevice&, const MicrophoneDevice&) = default;
};

// The steps of opening and starting a capture of an output device, in order.
enum class AudioCaptureStep { createTap, createAggregate, readFormat, createIOProc, startDevice };

// A capture that could not be opened or started: the step and the system's
// status code.
class AudioSystemError : public std::runtime_error {
 public:
  AudioSystemError(AudioCaptureStep step, int status);
  AudioCaptureStep step() const { return step_; }
  int status() const { return status_; }

 private:
  AudioCaptureStep step_;
  int status_;
};

// A capture opened but not yet running. start() delivers blocks to the
// handler on the capture's own thread until stop(); stop() may be called
// repeatedly and from any thread, the handler's included (the block being
// delivered then is the last). Destruction stops.
class AudioCapture {
 public:
  using Handler = std::function<void(const PcmBlock&)>;

  virtual ~AudioCapture() = default;
  // The format of the blocks the capture delivers.
  virtual PcmFormat format() const = 0;
  // Throws AudioSystemError (createIOProc or startDevice).
  virtual void start(Handler handler) = 0;
  virtual void stop() = 0;
};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;

  // Every output device in the system's order; absent when the list cannot
  // be read.
  virtual std::optional<std::vector<AudioDeviceRecord>> outputDevices() = 0;
  // The default output device; absent when there is none or it cannot be read.
  virtual std::optional<std::uint32_t> defaultOutputDevice() = 0;

  // Whether the device has a mute switch that can be set.
  virtual bool outputMuteSettable(std::uint32_t device) = 0;
  // The mute switch (1 muted, 0 not); absent when it cannot be read.
  virtual std::optional<std::uint32_t> outputMute(std::uint32_t device) = 0;
  // False when the write failed.
  virtual bool setOutputMute(std::uint32_t device, std::uint32_t muted) = 0;

  // A capture of everything the output device with this uid plays, in the
  // device's own channels (for 6 and 8 channels in the order FL FR FC LFE
  // then the surround pairs, side before rear). Throws AudioSystemError
  // (createTap, createAggregate or readFormat).
  virtual std::unique_ptr<AudioCapture> openOutputCapture(std::string_view deviceUID) = 0;
  // The microphones in the system's order; empty when none can be read. A
  // system without microphones lists none.
  virtual std::vector<MicrophoneDevice> microphones() { return {}; }
  // A capture of a microphone (the default one without an identifier) in
  // float32 interleaved PCM with `channels` channels. Throws AudioSystemError.
  virtual std::unique_ptr<AudioCapture> openMicrophoneCapture(const std::optional<std::string>& microphoneID,
                                                              int channels) = 0;
};

// The machine's audio system: PulseAudio (whether or not a server answers
// now; calls then find no devices and open nothing).
std::shared_ptr<AudioSystem> systemAudio();

}  // namespace zyl::platform
