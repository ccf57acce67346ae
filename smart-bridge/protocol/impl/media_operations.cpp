#include <cstdint>

#include "smart-bridge/media/media_rules.hpp"
#include "smart-bridge/media/streaming_preferences.hpp"
#include "smart-bridge/protocol/impl/operations.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::protocol::services {

using internet::webrtc::number;

Json formats(const Json& request) {
  return internet::webrtc::rtp_formats(static_cast<std::uint16_t>(number(request, "mask", 0, 0xFFFF)));
}

Json session_bitrate(const Json& request) {
  const auto width = number(request, "width", 2, 3840);
  const auto height = number(request, "height", 2, 2160);
  const auto fps = number(request, "fps", 1, 120);
  return video::standard_bitrate(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                                 static_cast<std::uint64_t>(fps));
}

Json streaming_preferences(const Json& request) {
  const auto preferences = player::StreamingPreferences::parse(request.at("preference"));
  const auto settings = player::StreamingPreferences::settings(preferences.media_preference(0, 0));
  return Json{{"allowed", settings.product_allowed()},
              {"bitrateWarning", preferences.bitrate_below_standard()},
              {"profile",
               {{"width", settings.width},
                {"height", settings.height},
                {"fps", settings.fps},
                {"bitrateMbps", settings.effective_bitrate()},
                {"codec", settings.codec},
                {"fpsMode", settings.fpsMode}}}};
}

Json bootstrap(const Json&) { return internet::webrtc::bootstrap_media_ceiling().json(); }

Json media(const Json& request) { return internet::webrtc::Media::parse(request.at("media")).json(); }

}  // namespace zyl::protocol::services
