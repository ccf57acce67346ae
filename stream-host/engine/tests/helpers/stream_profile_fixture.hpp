#pragma once
// The stream profile the engine tests send: 1920 x 1080 at 60 fps, 20 Mbit/s.
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host::engine_test {

inline StreamProfile streamProfile() {
  StreamProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 60;
  profile.bitrateMbps = 20;
  profile.audioVolume = 0.5f;
  return profile;
}

}  // namespace zyl::host::engine_test
