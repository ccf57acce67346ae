#include "smart-bridge/media/media_rules.hpp"
#include "stream-core/protocol/zyl_apple_local.h"

extern "C" int32_t zyl_apple_local_bitrate(uint32_t width, uint32_t height, uint32_t fps) {
  // The media policy's standard bitrate: 64-bit pixels, tier x fps / 60, held to 3..100.
  return static_cast<int32_t>(zyl::video::standard_bitrate(width, height, fps));
}
