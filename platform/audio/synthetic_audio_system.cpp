/*
 * Plays an audio system from memory: devices, microphones, injected failures and capture states
 * sit behind one mutex. Opening a capture registers a CaptureState shared between the system and
 * the returned handle; start() and stop() switch it, deliver() calls the handlers of the running
 * ones, and destroying the handle unregisters it. A handle refers back to the system by plain
 * reference, so the system must outlive it. The PCM helpers ahead of those methods produce sample
 * blocks to deliver.
 */
#include "platform/audio/synthetic_audio_system.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace zyl::platform {
namespace {

// The status a capture of an unknown device fails with.
constexpr int kNoSuchDevice = -1;

template <typename Sample>
void append(std::vector<std::byte>& bytes, Sample sample) {
  const auto* raw = reinterpret_cast<const std::byte*>(&sample);
  bytes.insert(bytes.end(), raw, raw + sizeof(Sample));
}

void appendSample(std::vector<std::byte>& bytes, PcmSampleFormat format, float sample) {
  if (format == PcmSampleFormat::int16) {
    // Clamping comes before the cast so that an oversized sample cannot overflow: 0.5 gives
    // 16,383.5 and rounds to 16,384, while -1.5 gives -49,150.5 and is held at -32,768.
    const float scaled = std::clamp(sample * 32'767.0f, -32'768.0f, 32'767.0f);
    append(bytes, static_cast<std::int16_t>(std::lround(scaled)));
  } else {
    append(bytes, sample);
  }
}

}  // namespace

OwnedPcmBlock OwnedPcmBlock::fromFloats(PcmFormat format, const std::vector<float>& interleaved, MediaTime time) {
  // At least one channel, so the division below never divides by zero.
  const int channels = std::max(format.channels, 1);
  // The division drops an incomplete last frame: 7 stereo samples make 3 frames.
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  std::vector<std::vector<std::byte>> buffers(format.interleaved ? 1 : static_cast<std::size_t>(channels));
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (int channel = 0; channel < channels; ++channel) {
      auto& target = buffers[format.interleaved ? 0 : static_cast<std::size_t>(channel)];
      appendSample(target, format.sampleFormat, interleaved[frame * static_cast<std::size_t>(channels) + channel]);
    }
  }
  return OwnedPcmBlock(format, std::move(buffers), time);
}

OwnedPcmBlock::OwnedPcmBlock(PcmFormat format, std::vector<std::vector<std::byte>> buffers, MediaTime time)
    : format_(format), bytes_(std::move(buffers)), time_(time) {
  // refs_ points into the heap storage of bytes_, so bytes_ must not change after this loop, and a
  // view's data lasts only as long as the block.
  for (const auto& bytes : bytes_) refs_.push_back({bytes.empty() ? nullptr : bytes.data(), bytes.size()});
}

std::vector<float> sineWave(double frequency, double sampleRate, int channels, std::size_t frames, float amplitude,
                            std::size_t start) {
  std::vector<float> samples(frames * static_cast<std::size_t>(channels));
  for (std::size_t frame = 0; frame < frames; ++frame) {
    // The phase comes from the absolute frame number, so a block of 480 frames with start 0 and
    // the next with start 480 join without a jump. At 1,000 Hz and 48,000 frames a second, frame
    // 12 has phase pi/2 and carries the full amplitude.
    const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(start + frame) / sampleRate;
    const auto value = static_cast<float>(amplitude * std::sin(phase));
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(frame * static_cast<std::size_t>(channels)), channels,
                value);
  }
  return samples;
}

// A capture's handle; its state stays with the system until destruction.
class SyntheticAudioSystem::Capture final : public AudioCapture {
 public:
  Capture(SyntheticAudioSystem& system, std::shared_ptr<CaptureState> state)
      : system_(system), state_(std::move(state)) {}
  ~Capture() override { system_.forget(*state_); }

  PcmFormat format() const override { return state_->format; }
  void start(Handler handler) override { system_.start(*state_, std::move(handler)); }
  void stop() override { system_.stop(*state_); }

 private:
  SyntheticAudioSystem& system_;
  std::shared_ptr<CaptureState> state_;
};

void SyntheticAudioSystem::addDevice(Device device) {
  std::lock_guard lock(mutex_);
  devices_.push_back(std::move(device));
}

void SyntheticAudioSystem::setDefaultOutput(std::optional<std::uint32_t> device) {
  std::lock_guard lock(mutex_);
  defaultOutput_ = device;
}

void SyntheticAudioSystem::setMicrophones(std::vector<MicrophoneDevice> microphones) {
  std::lock_guard lock(mutex_);
  microphones_ = std::move(microphones);
}

void SyntheticAudioSystem::setDeviceListReadable(bool readable) {
  std::lock_guard lock(mutex_);
  listReadable_ = readable;
}

void SyntheticAudioSystem::failCapture(const std::string& uid, AudioCaptureStep step, int status) {
  std::lock_guard lock(mutex_);
  // One pending failure per uid: a second call replaces the first.
  failures_[uid] = {step, status};
}

std::uint32_t SyntheticAudioSystem::muteState(std::uint32_t device) const {
  std::lock_guard lock(mutex_);
  const Device* found = find(device);
  return found ? found->muted : 0;
}

std::size_t SyntheticAudioSystem::runningCaptures(const std::string& uid) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(captures_.begin(), captures_.end(), [&](const auto& capture) {
    return capture->uid == uid && capture->running;
  }));
}

std::size_t SyntheticAudioSystem::openCaptures() const {
  std::lock_guard lock(mutex_);
  return captures_.size();
}

std::size_t SyntheticAudioSystem::deliver(const std::string& uid, const PcmBlock& block) {
  // Handlers are copied under the lock and called after it is released, because a handler that
  // calls stop() would otherwise lock the non-recursive mutex twice. A capture stopped by an
  // earlier handler of the same round still receives this block.
  std::vector<AudioCapture::Handler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& capture : captures_) {
      if (capture->uid == uid && capture->running && capture->handler) handlers.push_back(capture->handler);
    }
  }
  for (const auto& handler : handlers) handler(block);
  return handlers.size();
}

std::optional<std::vector<AudioDeviceRecord>> SyntheticAudioSystem::outputDevices() {
  std::lock_guard lock(mutex_);
  if (!listReadable_) return std::nullopt;
  std::vector<AudioDeviceRecord> records;
  for (const auto& device : devices_) records.push_back(device.record);
  return records;
}

std::optional<std::uint32_t> SyntheticAudioSystem::defaultOutputDevice() {
  std::lock_guard lock(mutex_);
  return defaultOutput_;
}

std::vector<MicrophoneDevice> SyntheticAudioSystem::microphones() {
  std::lock_guard lock(mutex_);
  return microphones_;
}

bool SyntheticAudioSystem::outputMuteSettable(std::uint32_t device) {
  std::lock_guard lock(mutex_);
  const Device* found = find(device);
  return found && found->hasMute && found->muteSettable;
}

std::optional<std::uint32_t> SyntheticAudioSystem::outputMute(std::uint32_t device) {
  std::lock_guard lock(mutex_);
  const Device* found = find(device);
  if (!found || !found->hasMute) return std::nullopt;
  return found->muted;
}

bool SyntheticAudioSystem::setOutputMute(std::uint32_t device, std::uint32_t muted) {
  std::lock_guard lock(mutex_);
  Device* found = find(device);
  if (!found || !found->hasMute || !found->muteSettable) return false;
  // Stored as given: a 5 written here is read back as 5.
  found->muted = muted;
  return true;
}

std::unique_ptr<AudioCapture> SyntheticAudioSystem::openOutputCapture(std::string_view deviceUID) {
  std::optional<PcmFormat> format;
  {
    // The lock ends with this block because open() takes the same mutex. With duplicate uids the
    // last device added decides the format.
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_) {
      if (device.record.uid == deviceUID) format = device.captureFormat;
    }
  }
  if (!format) throw AudioSystemError(AudioCaptureStep::createTap, kNoSuchDevice);
  return open(std::string(deviceUID), *format);
}

std::unique_ptr<AudioCapture> SyntheticAudioSystem::openMicrophoneCapture(const std::optional<std::string>& microphoneID,
                                                                          int channels) {
  return open(microphoneID.value_or(""), {PcmSampleFormat::float32, true, channels, 48'000});
}

std::unique_ptr<AudioCapture> SyntheticAudioSystem::open(const std::string& uid, PcmFormat format) {
  auto state = std::make_shared<CaptureState>();
  state->uid = uid;
  state->format = format;
  {
    std::lock_guard lock(mutex_);
    if (const auto failure = failures_.find(uid); failure != failures_.end()) {
      // Copied before the erase, which destroys the map entry; an injected failure is used up by
      // one open.
      const Failure f = failure->second;
      failures_.erase(failure);
      // These two steps fail in start(), so the open succeeds and the failure travels with the
      // state. For other steps the throw comes before registration and openCaptures() does not
      // change.
      if (f.step == AudioCaptureStep::createIOProc || f.step == AudioCaptureStep::startDevice) {
        state->startFailure = f;
      } else {
        throw AudioSystemError(f.step, f.status);
      }
    }
    captures_.push_back(state);
  }
  return std::make_unique<Capture>(*this, std::move(state));
}

void SyntheticAudioSystem::start(CaptureState& state, AudioCapture::Handler handler) {
  std::lock_guard lock(mutex_);
  // A second start while running is ignored and its handler dropped.
  if (state.running) return;
  if (state.startFailure) {
    const Failure failure = *state.startFailure;
    // Cleared before the throw, so a second start() on the same capture succeeds.
    state.startFailure.reset();
    throw AudioSystemError(failure.step, failure.status);
  }
  state.handler = std::move(handler);
  state.running = true;
}

void SyntheticAudioSystem::stop(CaptureState& state) {
  std::lock_guard lock(mutex_);
  state.running = false;
}

void SyntheticAudioSystem::forget(CaptureState& state) {
  std::lock_guard lock(mutex_);
  // Compared by address, since captures of one uid may coexist. The handle still holds its own
  // reference, so `state` stays valid here.
  std::erase_if(captures_, [&](const auto& capture) { return capture.get() == &state; });
}

// Takes no lock: the caller must hold mutex_ and keep the pointer no longer than the lock, as
// addDevice() can move the devices. The first of duplicate ids wins.
SyntheticAudioSystem::Device* SyntheticAudioSystem::find(std::uint32_t id) {
  for (auto& device : devices_) {
    if (device.record.id == id) return &device;
  }
  return nullptr;
}

const SyntheticAudioSystem::Device* SyntheticAudioSystem::find(std::uint32_t id) const {
  for (const auto& device : devices_) {
    if (device.record.id == id) return &device;
  }
  return nullptr;
}

}  // namespace zyl::platform
