#include "stream-player/presentation/desktop_audio_sink.hpp"

#include <utility>

namespace zyl::player {

void DesktopAudioSink::install(std::shared_ptr<core::ZYLOpusPlayer> player) {
  {
    std::lock_guard guard(lock_);
    std::swap(player_, player);
  }
  // `player` now holds the previous one; it is released here, unlocked.
}

void DesktopAudioSink::takeAndStop() {
  std::shared_ptr<core::ZYLOpusPlayer> taken;
  {
    std::lock_guard guard(lock_);
    taken = std::exchange(player_, nullptr);
  }
  if (taken) taken->stop();
}

std::shared_ptr<core::ZYLOpusPlayer> DesktopAudioSink::player() const {
  std::lock_guard guard(lock_);
  return player_;
}

}  // namespace zyl::player
