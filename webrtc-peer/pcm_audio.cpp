#include "webrtc-peer/pcm_audio.hpp"

#include <algorithm>
#include <cstring>

namespace zyl::internet::webrtc {
namespace {

constexpr char kOutputName[] = "ZYL output PCM";
constexpr char kOutputId[] = "zyl-output-pcm";
constexpr char kLoopbackName[] = "ZYL loopback PCM";
constexpr char kLoopbackId[] = "zyl-loopback-pcm";
constexpr std::uint16_t kLongestPlayoutDelayMs = 500;

void write_name(char* name, char* guid, const char* name_text, const char* id_text) {
  std::strncpy(name, name_text, ::webrtc::kAdmMaxDeviceNameSize - 1);
  name[::webrtc::kAdmMaxDeviceNameSize - 1] = '\0';
  std::strncpy(guid, id_text, ::webrtc::kAdmMaxGuidSize - 1);
  guid[::webrtc::kAdmMaxGuidSize - 1] = '\0';
}

int32_t write_flag(bool* out, bool value) {
  if (out == nullptr) return -1;
  *out = value;
  return 0;
}

int32_t no_volume(uint32_t* volume) {
  if (volume != nullptr) *volume = 0;
  return -1;
}

}  // namespace

PcmAudio::PcmAudio(bool recording_side, Predicate native, DelayHook playout_delay)
    : recording_side_(recording_side), native_(std::move(native)), playout_delay_(std::move(playout_delay)) {}

PcmAudio::~PcmAudio() {
  recording_ = false;
  StopPlayout();
  initialized_ = false;
}

int32_t PcmAudio::ActiveAudioLayer(AudioLayer* layer) const {
  if (layer == nullptr) return -1;
  *layer = kDummyAudio;
  return 0;
}

int32_t PcmAudio::RegisterAudioCallback(::webrtc::AudioTransport* transport) {
  std::lock_guard lock(transport_mutex_);
  transport_ = transport;
  return 0;
}

int32_t PcmAudio::Init() {
  initialized_ = true;
  return 0;
}

int32_t PcmAudio::Terminate() {
  StopRecording();
  const auto stopped = StopPlayout();
  initialized_ = false;
  return stopped;
}

bool PcmAudio::Initialized() const { return initialized_; }
int16_t PcmAudio::PlayoutDevices() { return playout_side() ? 1 : 0; }
int16_t PcmAudio::RecordingDevices() { return recording_side_ ? 1 : 0; }

int32_t PcmAudio::PlayoutDeviceName(uint16_t index, char name[::webrtc::kAdmMaxDeviceNameSize],
                                    char guid[::webrtc::kAdmMaxGuidSize]) {
  if (!playout_side() || index != 0 || name == nullptr || guid == nullptr) return -1;
  write_name(name, guid, kOutputName, kOutputId);
  return 0;
}

int32_t PcmAudio::RecordingDeviceName(uint16_t index, char name[::webrtc::kAdmMaxDeviceNameSize],
                                      char guid[::webrtc::kAdmMaxGuidSize]) {
  if (!recording_side_ || index != 0 || name == nullptr || guid == nullptr) return -1;
  write_name(name, guid, kLoopbackName, kLoopbackId);
  return 0;
}

int32_t PcmAudio::SetPlayoutDevice(uint16_t index) { return playout_side() && index == 0 ? 0 : -1; }
int32_t PcmAudio::SetPlayoutDevice(WindowsDeviceType) { return playout_side() ? 0 : -1; }
int32_t PcmAudio::SetRecordingDevice(uint16_t index) { return recording_side_ && index == 0 ? 0 : -1; }
int32_t PcmAudio::SetRecordingDevice(WindowsDeviceType) { return recording_side_ ? 0 : -1; }
int32_t PcmAudio::PlayoutIsAvailable(bool* available) { return write_flag(available, playout_side()); }

int32_t PcmAudio::InitPlayout() {
  playout_initialized_ = playout_side();
  return playout_side() ? 0 : -1;
}

bool PcmAudio::PlayoutIsInitialized() const { return playout_initialized_; }
int32_t PcmAudio::RecordingIsAvailable(bool* available) { return write_flag(available, recording_side_); }

int32_t PcmAudio::InitRecording() {
  recording_initialized_ = recording_side_;
  return recording_side_ ? 0 : -1;
}

bool PcmAudio::RecordingIsInitialized() const { return recording_initialized_; }

// The playout thread that hands decoded audio to the application comes with
// the media path; until then playout cannot start.
int32_t PcmAudio::StartPlayout() { return -1; }

int32_t PcmAudio::StopPlayout() {
  playing_ = false;
  return 0;
}

bool PcmAudio::Playing() const { return playing_; }

int32_t PcmAudio::StartRecording() {
  if (!initialized_ || !recording_initialized_ || !recording_side_ || !native_()) return -1;
  recording_ = true;
  return 0;
}

int32_t PcmAudio::StopRecording() {
  recording_ = false;
  return 0;
}

bool PcmAudio::Recording() const { return recording_; }
int32_t PcmAudio::InitSpeaker() { return playout_side() ? 0 : -1; }
bool PcmAudio::SpeakerIsInitialized() const { return playout_side() && initialized_; }
int32_t PcmAudio::InitMicrophone() { return recording_side_ ? 0 : -1; }
bool PcmAudio::MicrophoneIsInitialized() const { return recording_side_ && initialized_; }
int32_t PcmAudio::SpeakerVolumeIsAvailable(bool* available) { return write_flag(available, false); }
int32_t PcmAudio::SetSpeakerVolume(uint32_t) { return -1; }
int32_t PcmAudio::SpeakerVolume(uint32_t* volume) const { return no_volume(volume); }
int32_t PcmAudio::MaxSpeakerVolume(uint32_t* volume) const { return no_volume(volume); }
int32_t PcmAudio::MinSpeakerVolume(uint32_t* volume) const { return no_volume(volume); }
int32_t PcmAudio::MicrophoneVolumeIsAvailable(bool* available) { return write_flag(available, false); }
int32_t PcmAudio::SetMicrophoneVolume(uint32_t) { return -1; }
int32_t PcmAudio::MicrophoneVolume(uint32_t* volume) const { return no_volume(volume); }
int32_t PcmAudio::MaxMicrophoneVolume(uint32_t* volume) const { return no_volume(volume); }
int32_t PcmAudio::MinMicrophoneVolume(uint32_t* volume) const { return no_volume(volume); }
int32_t PcmAudio::SpeakerMuteIsAvailable(bool* available) { return write_flag(available, true); }

int32_t PcmAudio::SetSpeakerMute(bool enable) {
  speaker_mute_ = enable;
  return 0;
}

int32_t PcmAudio::SpeakerMute(bool* enabled) const { return write_flag(enabled, speaker_mute_); }
int32_t PcmAudio::MicrophoneMuteIsAvailable(bool* available) { return write_flag(available, true); }

int32_t PcmAudio::SetMicrophoneMute(bool enable) {
  microphone_mute_ = enable;
  return 0;
}

int32_t PcmAudio::MicrophoneMute(bool* enabled) const { return write_flag(enabled, microphone_mute_); }
int32_t PcmAudio::StereoPlayoutIsAvailable(bool* available) const { return write_flag(available, playout_side()); }
int32_t PcmAudio::SetStereoPlayout(bool enable) { return enable && playout_side() ? 0 : -1; }
int32_t PcmAudio::StereoPlayout(bool* enabled) const { return write_flag(enabled, playout_side()); }
int32_t PcmAudio::StereoRecordingIsAvailable(bool* available) const { return write_flag(available, recording_side_); }
int32_t PcmAudio::SetStereoRecording(bool enable) { return enable && recording_side_ ? 0 : -1; }
int32_t PcmAudio::StereoRecording(bool* enabled) const { return write_flag(enabled, recording_side_); }

int32_t PcmAudio::PlayoutDelay(uint16_t* delay_ms) const {
  if (delay_ms == nullptr) return -1;
  *delay_ms = recording_side_ ? 0 : std::min(playout_delay_(), kLongestPlayoutDelayMs);
  return 0;
}

bool PcmAudio::BuiltInAECIsAvailable() const { return false; }
bool PcmAudio::BuiltInAGCIsAvailable() const { return false; }
bool PcmAudio::BuiltInNSIsAvailable() const { return false; }
int32_t PcmAudio::EnableBuiltInAEC(bool enable) { return enable ? -1 : 0; }
int32_t PcmAudio::EnableBuiltInAGC(bool enable) { return enable ? -1 : 0; }
int32_t PcmAudio::EnableBuiltInNS(bool enable) { return enable ? -1 : 0; }
int32_t PcmAudio::GetPlayoutUnderrunCount() const { return -1; }

}  // namespace zyl::internet::webrtc
