#pragma once
// The state a session window draws: the newest frame (null until the first)
// and a one-line summary of the media in use. Written on the main queue by
// the engine paths' delivery functions; every assignment tells the
// observers. The frame is kept until replaced or the presentation goes.
#include <memory>
#include <string>

#include "platform/published.hpp"
#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::player {

class DesktopPresentation {
 public:
  DesktopPresentation() = default;
  DesktopPresentation(const DesktopPresentation&) = delete;
  DesktopPresentation& operator=(const DesktopPresentation&) = delete;

  platform::Published<core::ZYLVideoFrame> frame{nullptr};
  platform::Published<std::string> mediaSummary{std::make_shared<const std::string>()};
};

}  // namespace zyl::player
