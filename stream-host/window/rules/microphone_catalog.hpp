#pragma once
// The microphones the host window offers, sorted by name as people read
// them. Asks the audio system on every call; nothing is cached.
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/audio_system.hpp"
#include "stream-host/window/rules/microphone_option.hpp"

namespace zyl::host::MicrophoneCatalog {

// The machine's microphones; empty when none can be read. Waits for the
// audio server's answer (bounded by its time-out): not for the main thread.
std::vector<MicrophoneOption> devices();
std::vector<MicrophoneOption> devices(platform::AudioSystem& system);

// The same list, asked on a background thread and handed to `completion`
// on the main queue, so that a window never waits for the audio server.
using Completion = std::function<void(std::vector<MicrophoneOption>)>;
void load(Completion completion);
void load(std::shared_ptr<platform::AudioSystem> system, Completion completion);

// Stable: names equal under the user's locale ignoring case keep their
// order.
void sortByName(std::vector<MicrophoneOption>& options);

}  // namespace zyl::host::MicrophoneCatalog
