/*
 * Turns each media refusal into a fixed text code for what(), with a general one for any other
 * value.
 */
#include "stream-core/desktop-session/local_desktop_end.hpp"

namespace zyl::core {

const char* ZYLLocalDesktopMediaError::what() const noexcept {
  switch (kind_) {
    case Case::bitrateLimit:
      return "bitrate_limit";
    case Case::sourceResolutionUnavailable:
      return "source_resolution_unavailable";
    case Case::minimumBitrate:
      return "minimum_bitrate";
  }
  return "media_error";
}

}  // namespace zyl::core
