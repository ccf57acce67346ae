#pragma once
// An in-memory audio system for tests: scripted output devices and
// microphones, mute switches, injected failures, and captures that the test
// feeds with PCM (sine waves or any block) on the test's own thread.
// Thread-safe; deliver() calls handlers without the system's lock held.
#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

#include "platform/audio/audio_system.hpp"

namespace zyl::platform {

// A PCM block that owns its bytes.
class OwnedPcmBlock {
 public:
  // `interleaved` float samples (frames × channels) in `format`: 16-bit
  // samples are scaled by 32,767 and clamped, planar data is split into one
  // buffer per channel; any other sample format keeps the float bytes.
  static OwnedPcmBlock fromFloats(PcmFormat format, const std::vector<float>& interleaved, MediaTime time);
  // Buffers as given; a buffer whose entry is absent has no data.
  OwnedPcmBlock(PcmFormat format, std::vector<std::vector<std::byte>> buffers, MediaTime time);

  PcmBlock view() const { return {format_, refs_, time_}; }

 private:
  PcmFormat format_;
  std::vector<std::vector<std::byte>> bytes_;
  std::vector<PcmBuffer> refs_;
  MediaTime time_;
};

// frames × channels interleaved samples of a sine, equal on every channel,
// starting at frame `start`.
std::vector<float> sineWave(double frequency, double sampleRate, int channels, std::size_t frames,
                            float amplitude = 0.5f, std::size_t start = 0);

class SyntheticAudioSystem final : public AudioSystem {
 public:
  struct Device {
    AudioDeviceRecord record;
    bool hasMute = true;
    bool muteSettable = true;
    std::uint32_t muted = 0;
    // What a capture of the device delivers.
    PcmFormat captureFormat;
  };

  void addDevice(Device device);
  void setDefaultOutput(std::optional<std::uint32_t> device);
  // What microphones() answers, in this order.
  void setMicrophones(std::vector<MicrophoneDevice> microphones);
  // An unreadable device list: outputDevices() answers nothing.
  void setDeviceListReadable(bool readable);
  // The next open or start of a capture of `uid` fails at `step` with
  // `status` (microphones: uid = microphone identifier or "" for the default).
  void failCapture(const std::string& uid, AudioCaptureStep step, int status);

  // The device's mute switch as it stands.
  std::uint32_t muteState(std::uint32_t device) const;
  // Running captures of the uid (microphones as for failCapture).
  std::size_t runningCaptures(const std::string& uid) const;
  // Captures opened and not yet destroyed, running or not.
  std::size_t openCaptures() const;
  // Hands the block to every running capture of the uid; returns how many.
  std::size_t deliver(const std::string& uid, const PcmBlock& block);

  std::optional<std::vector<AudioDeviceRecord>> outputDevices() override;
  std::optional<std::uint32_t> defaultOutputDevice() override;
  std::vector<MicrophoneDevice> microphones() override;
  bool outputMuteSettable(std::uint32_t device) override;
  std::optional<std::uint32_t> outputMute(std::uint32_t device) override;
  bool setOutputMute(std::uint32_t device, std::uint32_t muted) override;
  std::unique_ptr<AudioCapture> openOutputCapture(std::string_view deviceUID) override;
  std::unique_ptr<AudioCapture> openMicrophoneCapture(const std::optional<std::string>& microphoneID,
                                                      int channels) override;

 private:
  class Capture;
  struct Failure {
    AudioCaptureStep step;
    int status;
  };
  struct CaptureState {
    std::string uid;
    PcmFormat format;
    std::optional<Failure> startFailure;
    AudioCapture::Handler handler;
    bool running = false;
  };

  std::unique_ptr<AudioCapture> open(const std::string& uid, PcmFormat format);
  void start(CaptureState& state, AudioCapture::Handler handler);
  void stop(CaptureState& state);
  void forget(CaptureState& state);
  Device* find(std::uint32_t id);
  const Device* find(std::uint32_t id) const;

  mutable std::mutex mutex_;
  std::vector<Device> devices_;
  std::optional<std::uint32_t> defaultOutput_;
  std::vector<MicrophoneDevice> microphones_;
  bool listReadable_ = true;
  std::map<std::string, Failure> failures_;
  std::vector<std::shared_ptr<CaptureState>> captures_;
};

}  // namespace zyl::platform
