#pragma once
// The peer's audio device: no hardware, fixed 48 kHz 16-bit stereo. On a
// host it is a recording device fed by the application's captured audio; on
// a player a playout device whose output goes to the application. The stack
// drives it from its voice-engine threads; every method may be called from
// any thread (flags are atomics, the transport sits behind its mutex).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "modules/audio_device/include/audio_device.h"

namespace zyl::internet::webrtc {

class PcmAudio : public ::webrtc::AudioDeviceModule {
 public:
  using Predicate = std::function<bool()>;
  using DelayHook = std::function<std::uint16_t()>;
  // One 10 ms block: 480 interleaved stereo frames and the stack's elapsed
  // time in milliseconds.
  using OutputHook = std::function<void(const std::int16_t* pcm, std::uint32_t frames, std::int64_t elapsed_ms)>;

  static constexpr std::uint32_t kFrames = 480;
  static constexpr std::uint32_t kSamples = kFrames * 2;
  static constexpr std::int64_t kLatestCaptureUs = 9'223'372'036'854'775;

  // `native` is the peer's native gate, `playout_delay` the host's delay
  // answer (0 when it has none), `output` where played audio goes (playout
  // cannot start without one).
  PcmAudio(bool recording_side, Predicate native, DelayHook playout_delay, OutputHook output = {});
  ~PcmAudio() override;
  PcmAudio(const PcmAudio&) = delete;
  PcmAudio& operator=(const PcmAudio&) = delete;

  // One captured 10 ms block (exactly 480 frames, capture time on the
  // zyl_webrtc_now_us clock): 1 delivered, 0 not accepted, -1 refused by
  // the stack. Recording side only.
  std::int32_t push(const std::int16_t* pcm, std::uint32_t frames, std::int64_t capture_us);

  int32_t ActiveAudioLayer(AudioLayer* layer) const override;
  int32_t RegisterAudioCallback(::webrtc::AudioTransport* transport) override;
  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;
  int16_t PlayoutDevices() override;
  int16_t RecordingDevices() override;
  int32_t PlayoutDeviceName(uint16_t index, char name[::webrtc::kAdmMaxDeviceNameSize],
                            char guid[::webrtc::kAdmMaxGuidSize]) override;
  int32_t RecordingDeviceName(uint16_t index, char name[::webrtc::kAdmMaxDeviceNameSize],
                              char guid[::webrtc::kAdmMaxGuidSize]) override;
  int32_t SetPlayoutDevice(uint16_t index) override;
  int32_t SetPlayoutDevice(WindowsDeviceType device) override;
  int32_t SetRecordingDevice(uint16_t index) override;
  int32_t SetRecordingDevice(WindowsDeviceType device) override;
  int32_t PlayoutIsAvailable(bool* available) override;
  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  int32_t RecordingIsAvailable(bool* available) override;
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override;
  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  bool Playing() const override;
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override;
  int32_t InitSpeaker() override;
  bool SpeakerIsInitialized() const override;
  int32_t InitMicrophone() override;
  bool MicrophoneIsInitialized() const override;
  int32_t SpeakerVolumeIsAvailable(bool* available) override;
  int32_t SetSpeakerVolume(uint32_t volume) override;
  int32_t SpeakerVolume(uint32_t* volume) const override;
  int32_t MaxSpeakerVolume(uint32_t* volume) const override;
  int32_t MinSpeakerVolume(uint32_t* volume) const override;
  int32_t MicrophoneVolumeIsAvailable(bool* available) override;
  int32_t SetMicrophoneVolume(uint32_t volume) override;
  int32_t MicrophoneVolume(uint32_t* volume) const override;
  int32_t MaxMicrophoneVolume(uint32_t* volume) const override;
  int32_t MinMicrophoneVolume(uint32_t* volume) const override;
  int32_t SpeakerMuteIsAvailable(bool* available) override;
  int32_t SetSpeakerMute(bool enable) override;
  int32_t SpeakerMute(bool* enabled) const override;
  int32_t MicrophoneMuteIsAvailable(bool* available) override;
  int32_t SetMicrophoneMute(bool enable) override;
  int32_t MicrophoneMute(bool* enabled) const override;
  int32_t StereoPlayoutIsAvailable(bool* available) const override;
  int32_t SetStereoPlayout(bool enable) override;
  int32_t StereoPlayout(bool* enabled) const override;
  int32_t StereoRecordingIsAvailable(bool* available) const override;
  int32_t SetStereoRecording(bool enable) override;
  int32_t StereoRecording(bool* enabled) const override;
  int32_t PlayoutDelay(uint16_t* delay_ms) const override;
  bool BuiltInAECIsAvailable() const override;
  bool BuiltInAGCIsAvailable() const override;
  bool BuiltInNSIsAvailable() const override;
  int32_t EnableBuiltInAEC(bool enable) override;
  int32_t EnableBuiltInAGC(bool enable) override;
  int32_t EnableBuiltInNS(bool enable) override;
  int32_t GetPlayoutUnderrunCount() const override;

 private:
  // What the playout thread shares with the device: a device destroyed on
  // its own playout thread leaves the thread only this to finish with.
  struct Cadence {
    std::atomic<bool> playing{false};
    std::atomic<std::thread::id> thread_id{};
    std::mutex wait_mutex;
    std::condition_variable wake;
  };

  bool playout_side() const { return !recording_side_; }
  bool on_playout_thread() const { return std::this_thread::get_id() == cadence_->thread_id.load(); }
  // Joins a playout thread that was stopped; false when that is this thread.
  bool join_stopped_locked();
  void stop_cadence();
  void play(const std::shared_ptr<Cadence>& cadence);

  const bool recording_side_;
  const Predicate native_;
  const DelayHook playout_delay_;
  const OutputHook output_;
  std::atomic<bool> initialized_{false};
  std::atomic<bool> playout_initialized_{false};
  std::atomic<bool> recording_initialized_{false};
  std::atomic<bool> recording_{false};
  std::atomic<bool> speaker_mute_{false};
  std::atomic<bool> microphone_mute_{false};
  mutable std::mutex transport_mutex_;
  ::webrtc::AudioTransport* transport_ = nullptr;
  const std::shared_ptr<Cadence> cadence_ = std::make_shared<Cadence>();
  std::mutex playout_mutex_;
  std::thread playout_thread_;  // playout mutex
};

}  // namespace zyl::internet::webrtc
