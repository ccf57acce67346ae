#pragma once
// The host's audio output devices for the output picker, the session's
// telemetry and the capture, and muting the host's own output while a
// stream runs. Every call reads the audio system's current state; nothing
// is cached and nothing throws. Thread-safe.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_system.hpp"

namespace zyl::host {

struct CoreAudioInfo {
  struct OutputDevice {
    std::uint32_t id = 0;
    std::string uid;
    std::string name;
    bool isDefault = false;
    int channelCount = 0;
    // 0 when it cannot be read.
    double sampleRate = 0;
    std::string transport;

    friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
  };

  // What muteOutput changed, to put back.
  struct OutputMuteSnapshot {
    std::uint32_t deviceID = 0;
    // The mute value before it was muted.
    std::uint32_t muted = 0;

    friend bool operator==(const OutputMuteSnapshot&, const OutputMuteSnapshot&) = default;
  };

  // Devices with output channels and a readable name and uid: the default
  // device first, the rest by name ignoring case. Empty when the list
  // cannot be read.
  static std::vector<OutputDevice> outputDevices(platform::AudioSystem& system = *platform::systemAudio());
  // Mutes the device (the default output without an id) and says what it
  // was; nothing when there is nothing to mute or muting failed.
  static std::optional<OutputMuteSnapshot> muteOutput(std::optional<std::uint32_t> deviceID,
                                                      platform::AudioSystem& system = *platform::systemAudio());
  // Writes the snapshot's previous value back.
  static void restoreOutputMute(const OutputMuteSnapshot& snapshot,
                                platform::AudioSystem& system = *platform::systemAudio());
  // The name shown for a transport; "Unknown" when it could not be read.
  static std::string transportName(std::optional<platform::AudioTransport> transport);
};

}  // namespace zyl::host
