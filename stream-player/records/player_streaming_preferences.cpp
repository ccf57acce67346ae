/*
 * Turns the preferences into JSON, a one-line summary and an engine verdict. json() is both the
 * preference sent by checked() and the saved form, so a renamed key changes the two at once and
 * must be renamed in from_json() as well.
 */
#include "stream-player/records/player_streaming_preferences.hpp"

#include "platform/text.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-player/records/strict_members.hpp"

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

// The defaults give "auto · 60 FPS · AUTO · Auto": the resolution appears as stored, the codec in
// capitals, and a limit of 0 as "Auto".
std::string PlayerStreamingPreferences::summary() const {
  static constexpr std::string_view separator = " \u00B7 ";
  std::string line = resolution;
  line += separator;
  line += std::to_string(fps) + " FPS";
  line += separator;
  line += platform::toUpper(codec);
  line += separator;
  line += bitrateLimitMbps == 0 ? std::string("Auto") : std::to_string(bitrateLimitMbps) + " Mbps";
  return line;
}

// Used when the caller of checked() passes no core of its own.
PlayerStreamingPreferences::Core PlayerStreamingPreferences::defaultCore() {
  return [](const Json& request) { return smart::ZYLSmartJSON::checked(request); };
}

PlayerStreamingPreferences::Checked PlayerStreamingPreferences::checked(const Core& core) const {
  const Json reply = core(Json{{"op", "streaming_preferences"}, {"preference", json()}});
  if (!reply.is_object()) throw wire::Failure::invalid();
  const auto profileMember = reply.find("profile");
  const auto allowedMember = reply.find("allowed");
  if (profileMember == reply.end() || !profileMember->is_object() || allowedMember == reply.end() ||
      !allowedMember->is_boolean())
    throw wire::Failure::invalid();
  const Json& profile = *profileMember;
  Checked result;
  // The ranges hold for refused preferences too, so the reply must carry a full profile even when
  // "allowed" is false.
  result.profile.width = wire::integer(profile, "width", 2, 3840);
  result.profile.height = wire::integer(profile, "height", 2, 2160);
  result.profile.fps = wire::integer(profile, "fps", 30, 120);
  result.profile.bitrateMbps = wire::integer(profile, "bitrateMbps", 3, 100);
  result.profile.fpsMode = wire::text(profile, "fpsMode", 128);
  result.profile.codec = wire::text(profile, "codec", 128);
  result.allowed = allowedMember->get<bool>();
  // Only an allowed profile has to meet the media rule; a refused one is returned with its values
  // and allowed == false.
  if (result.allowed && !result.profile.valid()) throw wire::Failure::invalid();
  // Optional, unlike "allowed": a missing or non-boolean warning counts as false.
  const auto warning = reply.find("bitrateWarning");
  result.bitrateWarning = warning != reply.end() && warning->is_boolean() && warning->get<bool>();
  return result;
}

void to_json(Json& json, const PlayerStreamingPreferences& value) { json = value.json(); }

void from_json(const Json& json, PlayerStreamingPreferences& value) {
  // Filled aside and moved over at the end, so a throw midway leaves the caller's value as it was.
  PlayerStreamingPreferences read;
  read.version = strict::integer(json, "version");
  read.resolution = strict::text(json, "resolution");
  read.fps = strict::integer(json, "fps");
  read.codec = strict::text(json, "codec");
  read.bitrateLimitMbps = strict::integer(json, "bitrateLimitMbps");
  value = std::move(read);
}

}  // namespace zyl::player
