#pragma once
// The microphones the host window offers, sorted by name as people read
// them. Asks the audio system on every call; nothing is cached. The call
// waits for the system's answer (PulseAudio answers within its bound).
#include <vector>

#include "platform/audio/audio_system.hpp"
#include "stream-host/window/rules/microphone_option.hpp"

namespace zyl::host::MicrophoneCatalog {

// The machine's microphones; empty when none can be read.
std::vector<MicrophoneOption> devices();
std::vector<MicrophoneOption> devices(platform::AudioSystem& system);

// Stable: names equal under the user's locale ignoring case keep their
// order.
void sortByName(std::vector<MicrophoneOption>& options);

}  // namespace zyl::host::MicrophoneCatalog
