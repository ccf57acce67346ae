/*
 * Names each kind with a fixed literal, so what() allocates nothing and its pointer outlives the
 * error.
 */
#include "stream-player/records/media_error.hpp"

namespace zyl::player {

const char* MediaError::what() const noexcept {
  switch (kind_) {
    case Case::bitrateLimit: return "bitrate_limit";
    case Case::sourceResolutionUnavailable: return "source_resolution_unavailable";
    case Case::minimumBitrate: return "minimum_bitrate";
  }
  return "media";
}

}  // namespace zyl::player
