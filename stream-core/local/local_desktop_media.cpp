#include "stream-core/local/local_desktop_media.hpp"

namespace zyl::core {

bool ZYLLocalDesktopMedia::matches(const ZYLHello& hello) const {
  if (hello.width() != request.width || hello.height() != request.height ||
      hello.framesPerSecond() != request.framesPerSecond || hello.codec() != codec || hello.chroma444() ||
      hello.hdr()) {
    return false;
  }
  const auto channels = hello.audioChannels();
  if (request.hostPlatform == "android") return hello.androidHost() && (channels == 2 || channels == 0);
  return !hello.androidHost() && channels == (keyboardOnly ? 0 : 2);
}

}  // namespace zyl::core
