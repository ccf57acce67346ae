#pragma once
// The machine's permissions: the X display of $DISPLAY opens, it has the
// XTEST extension, the audio system lists at least one microphone. Each
// answer is the last check's; asking starts a new check on the global
// queue when none runs and the last is older than a second, so the caller
// never waits for the X server or the audio server. Until the first check
// ends every answer is false.
#include <memory>

#include "platform/audio/audio_system.hpp"
#include "platform/permissions.hpp"

namespace zyl::platform {

std::shared_ptr<Permissions> makeSystemPermissions(std::shared_ptr<AudioSystem> audio = systemAudio());

}  // namespace zyl::platform
