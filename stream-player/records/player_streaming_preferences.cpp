#include "stream-player/records/player_streaming_preferences.hpp"

#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;

Json PlayerStreamingPreferences::json() const {
  return Json{{"version", version},
              {"resolution", resolution},
              {"fps", fps},
              {"codec", codec},
              {"bitrateLimitMbps", bitrateLimitMbps}};
}

PlayerStreamingPreferences::Checked PlayerStreamingPreferences::checked() const {
  const Json reply = smart::ZYLSmartJSON::checked(Json{{"op", "streaming_preferences"}, {"preference", json()}});
  if (!reply.is_object()) throw wire::Failure::invalid();
  wire::keys(reply, {"profile", "allowed", "bitrateWarning"});
  const Json& profile = wire::dictionary(reply, "profile");
  wire::keys(profile, {"width", "height", "fps", "bitrateMbps", "fpsMode", "codec"});
  Checked result;
  result.profile.width = wire::integer(profile, "width", 2, 3840);
  result.profile.height = wire::integer(profile, "height", 2, 2160);
  result.profile.fps = wire::integer(profile, "fps", 30, 120);
  result.profile.bitrateMbps = wire::integer(profile, "bitrateMbps", 3, 100);
  result.profile.fpsMode = wire::text(profile, "fpsMode", 32);
  result.profile.codec = wire::text(profile, "codec", 32);
  result.allowed = wire::boolean(reply, "allowed");
  result.bitrateWarning = wire::boolean(reply, "bitrateWarning");
  return result;
}

}  // namespace zyl::player
