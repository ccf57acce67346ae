#pragma once
// A record stream on its own PulseAudio connection and thread (a threaded
// main loop): an output device's monitor or a microphone source.
#include <pulse/channelmap.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_system.hpp"

namespace zyl::platform::pulse {

// The capture of everything the sink named `sinkName` plays, in its own
// channels and rate. Throws AudioSystemError.
std::unique_ptr<AudioCapture> openMonitorCapture(const std::string& sinkName);
// The capture of a source (the default one when absent) resampled by the
// server to 48 kHz with `channels` channels. Throws AudioSystemError.
std::unique_ptr<AudioCapture> openSourceCapture(const std::optional<std::string>& sourceName, int channels);

// The channel map the captures ask for: for 6 and 8 channels FL FR FC LFE
// and the surround pairs (5.1: rear; 7.1: side, then rear), the order the
// host's encoder reads; otherwise the server's usual map for the count.
pa_channel_map captureChannelMap(int channels);

}  // namespace zyl::platform::pulse
