/*
 * Turns the audio system's device records into a sorted list, and mutes an output so that it can
 * be undone. muteOutput hands its caller a snapshot and restoreOutputMute writes it back. No state
 * is kept here, so the caller must hold the snapshot until then.
 */
#include "stream-host/capture/core_audio_info.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace zyl::host {

std::string CoreAudioInfo::transportName(std::optional<platform::AudioTransport> transport) {
  using platform::AudioTransport;
  if (!transport) return "Unknown";
  switch (*transport) {
    case AudioTransport::aggregate: return "Aggregate";
    case AudioTransport::hdmi: return "HDMI";
    case AudioTransport::usb: return "USB";
    case AudioTransport::virtualDevice: return "Virtual";
    case AudioTransport::builtIn: return "Built-in";
    case AudioTransport::airPlay: return "AirPlay";
    case AudioTransport::bluetooth: return "Bluetooth";
    case AudioTransport::other: break;
  }
  // The catch-all names the sound server that reported the device.
  return "PulseAudio";
}

std::vector<CoreAudioInfo::OutputDevice> CoreAudioInfo::outputDevices(platform::AudioSystem& system) {
  const auto records = system.outputDevices();
  if (!records) return {};
  // When no default can be read, no device is marked as default and the order is by name alone.
  const auto defaultDevice = system.defaultOutputDevice();
  std::vector<OutputDevice> devices;
  for (const auto& record : *records) {
    if (!record.outputChannels || *record.outputChannels <= 0) continue;
    if (!record.name || !record.uid) continue;
    devices.push_back({record.id, *record.uid, *record.name, defaultDevice && *defaultDevice == record.id,
                       *record.outputChannels, record.nominalSampleRate.value_or(0), transportName(record.transport)});
  }
  // A default "Zeta" with "beta" and "Alpha" gives Zeta, Alpha, beta; names equal but for case
  // keep the system's order.
  std::stable_sort(devices.begin(), devices.end(), [](const OutputDevice& a, const OutputDevice& b) {
    if (a.isDefault != b.isDefault) return a.isDefault;
    return platform::compareCaseInsensitive(a.name, b.name) < 0;
  });
  return devices;
}

std::optional<CoreAudioInfo::OutputMuteSnapshot> CoreAudioInfo::muteOutput(std::optional<std::uint32_t> deviceID,
                                                                           platform::AudioSystem& system) {
  const auto device = deviceID ? deviceID : system.defaultOutputDevice();
  if (!device) return std::nullopt;
  if (!system.outputMuteSettable(*device)) return std::nullopt;
  // Read before the write below, which overwrites it. A device already at 1 yields a snapshot of
  // 1, so restoring leaves it muted.
  const auto previous = system.outputMute(*device);
  if (!previous) return std::nullopt;
  if (!system.setOutputMute(*device, 1)) return std::nullopt;
  return OutputMuteSnapshot{*device, *previous};
}

void CoreAudioInfo::restoreOutputMute(const OutputMuteSnapshot& snapshot, platform::AudioSystem& system) {
  system.setOutputMute(snapshot.deviceID, snapshot.muted);
}

}  // namespace zyl::host
