/*
 * Acts as WebRTC's audio device but moves PCM between the stack and the application instead of
 * using sound hardware. For playout, its own thread pulls a block every 10 ms from the registered
 * transport and gives it to the output hook; for recording, the application calls push(), which
 * forwards to the same transport. The native predicate is asked again for each block in both
 * directions. Init() and then InitPlayout() or InitRecording() must come before a start. The
 * thread's stop flag and wake-up live in a shared Cadence, so they can outlive the device.
 */
#include "webrtc-peer/pcm_audio.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace zyl::internet::webrtc {
namespace {

constexpr char kOutputName[] = "ZYL output PCM";
constexpr char kOutputId[] = "zyl-output-pcm";
constexpr char kLoopbackName[] = "ZYL loopback PCM";
constexpr char kLoopbackId[] = "zyl-loopback-pcm";
constexpr std::uint16_t kLongestPlayoutDelayMs = 500;
constexpr std::uint32_t kRate = 48'000;
constexpr std::size_t kChannels = 2;
// Two channels of 16-bit samples: 2 * 2 = 4 bytes.
constexpr std::size_t kBytesPerFrame = 4;
// At 48,000 frames per second, 10 ms is 480 frames, or 960 samples in stereo.
constexpr auto kBlock = std::chrono::milliseconds(10);

// An empty predicate counts as a refusal; calling it would throw std::bad_function_call.
bool holds(const PcmAudio::Predicate& predicate) { return predicate && predicate(); }

void write_name(char* name, char* guid, const char* name_text, const char* id_text) {
  // strncpy adds no terminator when the text fills the limit, so the last byte is written by hand.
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

// Volume is not supported. The value is still set to 0, so a caller that ignores the -1 does not
// read an uninitialized number.
int32_t no_volume(uint32_t* volume) {
  if (volume != nullptr) *volume = 0;
  return -1;
}

}  // namespace

PcmAudio::PcmAudio(bool recording_side, Predicate native, DelayHook playout_delay, OutputHook output)
    : recording_side_(recording_side),
      native_(std::move(native)),
      playout_delay_(std::move(playout_delay)),
      output_(std::move(output)) {}

PcmAudio::~PcmAudio() {
  recording_ = false;
  stop_cadence();
  {
    std::lock_guard lock(playout_mutex_);
    // Destroying a joinable std::thread ends the process, and a thread cannot join itself. So the
    // thread is joined from outside and detached when it is the one releasing the device.
    if (playout_thread_.joinable()) {
      // Released from its own block: the thread ends on the cadence alone.
      if (on_playout_thread()) {
        playout_thread_.detach();
      } else {
        playout_thread_.join();
      }
    }
  }
  initialized_ = false;
}

int32_t PcmAudio::ActiveAudioLayer(AudioLayer* layer) const {
  if (layer == nullptr) return -1;
  *layer = kDummyAudio;
  return 0;
}

int32_t PcmAudio::RegisterAudioCallback(::webrtc::AudioTransport* transport) {
  // Waits for a block being exchanged with the old transport, so that transport is no longer
  // called once this returns.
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
  // Gives -1 when called from the playout thread, which cannot join itself; the device still
  // counts as uninitialized afterwards.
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

// Fails on a device without a playout side and leaves the flag false, so StartPlayout() fails
// there too.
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

int32_t PcmAudio::StartPlayout() {
  // Tested before the lock is taken: StopPlayout() may hold playout_mutex_ while it joins this
  // very thread, and waiting here would then deadlock.
  if (on_playout_thread()) return -1;
  std::lock_guard lock(playout_mutex_);
  if (!initialized_ || !playout_initialized_ || !playout_side() || !output_ || !holds(native_)) return -1;
  // A thread stopped earlier must be joined first, because assigning over a joinable std::thread
  // ends the process.
  if (!join_stopped_locked()) return -1;
  // Starting twice succeeds and keeps the running thread.
  if (cadence_->playing) return 0;
  // Set before the thread exists, because play() leaves its loop at once when it reads false.
  cadence_->playing = true;
  playout_thread_ = std::thread([this, cadence = cadence_] {
    cadence->thread_id = std::this_thread::get_id();
    play(cadence);
  });
  return 0;
}

// Needs playout_mutex_ held by the caller. True means StartPlayout() may go on, either because
// nothing is left to join or because the thread is still playing; false means the caller is the
// stopped thread itself.
bool PcmAudio::join_stopped_locked() {
  if (!playout_thread_.joinable() || cadence_->playing) return true;
  if (playout_thread_.get_id() == std::this_thread::get_id()) return false;
  playout_thread_.join();
  return true;
}

void PcmAudio::stop_cadence() {
  {
    // The flag changes under wait_mutex so that it cannot fall between the thread's test and its
    // sleep. Without the lock the wake-up could be lost and the thread would sleep until its next
    // block was due.
    std::lock_guard lock(cadence_->wait_mutex);
    cadence_->playing = false;
  }
  cadence_->wake.notify_all();
}

int32_t PcmAudio::StopPlayout() {
  stop_cadence();
  // Stopped from inside its own block, the thread is held: it ends once the
  // block returns and the next start, stop or destruction joins it.
  if (on_playout_thread()) return -1;
  // Taken only after the cadence is stopped, so the thread joined here is already on its way out.
  std::lock_guard lock(playout_mutex_);
  if (playout_thread_.joinable()) playout_thread_.join();
  return 0;
}

bool PcmAudio::Playing() const { return cadence_->playing; }

// Touches the device only while playing: a device released inside the
// output hook has stopped the cadence first.
void PcmAudio::play(const std::shared_ptr<Cadence>& cadence) {
  std::array<std::int16_t, kSamples> block{};
  auto next = std::chrono::steady_clock::now();
  while (cadence->playing) {
    block.fill(0);
    bool pulled = false;
    std::size_t written = 0;
    std::int64_t elapsed_ms = 0;
    std::int64_t ntp_ms = 0;
    {
      // Held only for the pull. The output hook runs without it, so a hook may register another
      // transport without blocking on its own lock.
      std::lock_guard lock(transport_mutex_);
      if (transport_ != nullptr && cadence->playing) {
        pulled = transport_->NeedMorePlayData(kFrames, kBytesPerFrame, kChannels, kRate, block.data(), written,
                                              &elapsed_ms, &ntp_ms) == 0;
      }
    }
    // Stop, mute and permission are read again because they can change during the pull. A failed
    // or short block is dropped, not padded.
    if (pulled && written == kSamples && !speaker_mute_ && cadence->playing && holds(native_)) {
      output_(block.data(), kFrames, elapsed_ms);
    }
    // Keeps a steady 10 ms grid but does not catch up in a burst. If this block was due at 100 ms
    // and is done at 104, the next is due at 110; if it is done only at 125, the next starts at
    // once and the missed slots are skipped.
    next = std::max(next + kBlock, std::chrono::steady_clock::now());
    std::unique_lock lock(cadence->wait_mutex);
    // The predicate covers spurious wake-ups and a stop that came before the wait, which then
    // returns immediately.
    cadence->wake.wait_until(lock, next, [&] { return !cadence->playing; });
  }
}

// Gives 1 when the transport took the block, -1 when it reported an error, and 0 when the block
// was dropped here. Only blocks of exactly kFrames are accepted; nothing is buffered or split.
std::int32_t PcmAudio::push(const std::int16_t* pcm, std::uint32_t frames, std::int64_t capture_us) {
  if (!recording_side_ || !recording_ || microphone_mute_ || !holds(native_) || capture_us < 1 ||
      capture_us > kLatestCaptureUs || frames != kFrames || pcm == nullptr) {
    return 0;
  }
  std::lock_guard lock(transport_mutex_);
  // Tested again because recording may have stopped, been muted or lost permission while this call
  // waited for the lock.
  if (transport_ == nullptr || !recording_ || microphone_mute_ || !holds(native_)) return 0;
  std::uint32_t level = 0;
  // The transport expects the capture time in nanoseconds: 5,000 µs becomes 5,000,000 ns. The
  // range check above runs before this multiplication.
  const auto taken = transport_->RecordedDataIsAvailable(pcm, kFrames, kBytesPerFrame, kChannels, kRate, 0, 0, 0,
                                                         false, level, capture_us * 1000);
  return taken == 0 ? 1 : -1;
}

int32_t PcmAudio::StartRecording() {
  if (!initialized_ || !recording_initialized_ || !recording_side_ || !native_()) return -1;
  recording_ = true;
  return 0;
}

int32_t PcmAudio::StopRecording() {
  // push() reads this flag both before and after it takes the lock, so clearing it is enough to
  // turn new blocks away.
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

// Muting only skips the output hook. The thread keeps pulling blocks, so the stack's playout goes
// on at its normal pace.
int32_t PcmAudio::SetSpeakerMute(bool enable) {
  speaker_mute_ = enable;
  return 0;
}

int32_t PcmAudio::SpeakerMute(bool* enabled) const { return write_flag(enabled, speaker_mute_); }
int32_t PcmAudio::MicrophoneMuteIsAvailable(bool* available) { return write_flag(available, true); }

int32_t PcmAudio::SetMicrophoneMute(bool enable) {
  // While this is set push() drops blocks and returns 0, but Recording() still reports true.
  microphone_mute_ = enable;
  return 0;
}

int32_t PcmAudio::MicrophoneMute(bool* enabled) const { return write_flag(enabled, microphone_mute_); }
int32_t PcmAudio::StereoPlayoutIsAvailable(bool* available) const { return write_flag(available, playout_side()); }
// Asking for mono fails, because blocks have a fixed two-channel layout.
int32_t PcmAudio::SetStereoPlayout(bool enable) { return enable && playout_side() ? 0 : -1; }
int32_t PcmAudio::StereoPlayout(bool* enabled) const { return write_flag(enabled, playout_side()); }
int32_t PcmAudio::StereoRecordingIsAvailable(bool* available) const { return write_flag(available, recording_side_); }
int32_t PcmAudio::SetStereoRecording(bool enable) { return enable && recording_side_ ? 0 : -1; }
int32_t PcmAudio::StereoRecording(bool* enabled) const { return write_flag(enabled, recording_side_); }

// Reports the hook's delay capped at 500 ms: 80 stays 80 and 620 becomes 500. A recording device,
// or one without the hook, reports 0.
int32_t PcmAudio::PlayoutDelay(uint16_t* delay_ms) const {
  if (delay_ms == nullptr) return -1;
  *delay_ms = recording_side_ || !playout_delay_ ? 0 : std::min(playout_delay_(), kLongestPlayoutDelayMs);
  return 0;
}

bool PcmAudio::BuiltInAECIsAvailable() const { return false; }
bool PcmAudio::BuiltInAGCIsAvailable() const { return false; }
bool PcmAudio::BuiltInNSIsAvailable() const { return false; }
// Turning off an effect that does not exist succeeds; only turning it on fails. The next two
// follow the same rule.
int32_t PcmAudio::EnableBuiltInAEC(bool enable) { return enable ? -1 : 0; }
int32_t PcmAudio::EnableBuiltInAGC(bool enable) { return enable ? -1 : 0; }
int32_t PcmAudio::EnableBuiltInNS(bool enable) { return enable ? -1 : 0; }
int32_t PcmAudio::GetPlayoutUnderrunCount() const { return -1; }

}  // namespace zyl::internet::webrtc
