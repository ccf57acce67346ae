#pragma once
// Holds a session's audio player for the engine's audio thread. The mutex
// is held only to read or swap the player: enqueueing and stopping run
// outside it, so a player is stopped once however many teardowns run. Any
// thread.
#include <memory>
#include <mutex>

#include "stream-core/receiver/opus_player.hpp"

namespace zyl::player {

class DesktopAudioSink {
 public:
  DesktopAudioSink() = default;
  DesktopAudioSink(const DesktopAudioSink&) = delete;
  DesktopAudioSink& operator=(const DesktopAudioSink&) = delete;

  // Replaces the player; the previous one is released, not stopped.
  void install(std::shared_ptr<core::ZYLOpusPlayer> player);
  // Takes the player out and stops it; nothing when empty.
  void takeAndStop();
  // The player the audio callback feeds, if one is installed.
  std::shared_ptr<core::ZYLOpusPlayer> player() const;

 private:
  mutable std::mutex lock_;
  std::shared_ptr<core::ZYLOpusPlayer> player_;
};

}  // namespace zyl::player
