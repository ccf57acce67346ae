// One input through the media choice of the dispatcher: as the host's codec
// evidence a player chooses from, and as the capability snapshot a host
// chooses a desktop profile's media from. Each either refuses with the
// engine's own failures or answers media within what was asked.
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/protocol/protocol_dispatcher.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace {

using zyl::platform::Json;

// True only for an error with no authentication mark, no status, no retry delay and no code. A
// refusal that carries one of these passes only where the caller names its code.
bool plain(const zyl::internet::Error& error) {
  return !error.authentication() && error.status() == 0 && error.retry_after() == 0 && error.code().empty();
}

// A fixed 1920x1080 request at 60 fps and at most 20 Mbit/s.
void player_choice(const Json& evidence) {
  // Only the evidence varies with the input. Everything else is constant, so the answer can be
  // checked against literals.
  const Json request{{"op", "select_player_media"},
                     {"preference",
                      {{"version", 1}, {"resolution", "1920x1080"}, {"codec", "auto"}, {"fps", 60},
                       {"bitrateLimitMbps", 20}}},
                     {"displayWidth", 1920},
                     {"displayHeight", 1080},
                     {"internet", true},
                     {"smart", true},
                     {"maxBitrate", 40},
                     {"evidence", evidence},
                     {"codecMask", 0x10A},
                     {"maxWidth", 3840},
                     {"maxHeight", 2160},
                     {"displayMilliHz", 60000},
                     {"maxFps", 120},
                     {"decoded", {{"1920x1080@60", 0x10A}}},
                     {"detectedEncoders", true}};
  try {
    const Json answer = zyl::protocol::dispatch(request.dump().c_str());
    static const std::set<std::string> kCodecs{"h264", "hevc", "av1"};
    // The six members are the ones checked here, so an extra member fails too.
    ZYL_FUZZ_CHECK(answer.size() == 6 && answer.at("fpsMode") == "normal");
    ZYL_FUZZ_CHECK(kCodecs.count(answer.at("codec").get<std::string>()) == 1);
    // The display and decoder limits would allow 3840x2160 and 120 fps, yet the answer must stay
    // at the size and rate the preference names.
    ZYL_FUZZ_CHECK(answer.at("width") == 1920 && answer.at("height") == 1080 && answer.at("fps") == 60);
    // The ceiling is the preference's 20, not the 40 of maxBitrate: the lower limit has to win.
    ZYL_FUZZ_CHECK(answer.at("bitrateMbps").get<int>() >= 3 && answer.at("bitrateMbps").get<int>() <= 20);
  } catch (const zyl::internet::Error& error) {
    // With this one code the other fields of the error are not looked at.
    ZYL_FUZZ_CHECK(plain(error) || error.code() == "player_media_bitrate_limit");
  } catch (const std::exception&) {
  }
}

// With "auto" the answer may go below the profile. A named codec must come back with the exact
// size, rate and bitrate asked for.
void host_choice(const Json& snapshot, const char* codec) {
  const Json request{{"op", "session_media"},
                     {"snapshot", snapshot},
                     {"host", "host-7"},
                     {"profile",
                      {{"width", 1920}, {"height", 1080}, {"fps", 60}, {"bitrateMbps", 20}, {"codec", codec},
                       {"fpsMode", "normal"}}},
                     {"decodeMask", 0x10A}};
  try {
    const Json answer = zyl::protocol::dispatch(request.dump().c_str());
    const auto media = zyl::internet::webrtc::Media::parse(answer);
    ZYL_FUZZ_CHECK(media.fps <= 60 && media.bitrate_mbps <= 20 && media.width <= 1920 && media.height <= 1080);
    // The view makes this a comparison of text; two char pointers would compare by address.
    if (std::string_view(codec) != "auto")
      ZYL_FUZZ_CHECK(media.codec == codec && media.width == 1920 && media.height == 1080 && media.fps == 60 &&
                     media.bitrate_mbps == 20);
  } catch (const zyl::internet::Error& error) {
    // Unlike the player's check, this one leaves the retry delay open and accepts no error code.
    ZYL_FUZZ_CHECK(!error.authentication() && error.status() == 0 && error.code().empty());
  } catch (const std::exception&) {
  }
}

}  // namespace

ZYL_FUZZ_TARGET(media_candidates) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  Json value;
  try {
    // Nothing here asks for an object, so an array, a number or null that parses also reaches both
    // choices.
    value = zyl::platform::parseJson(text);
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  player_choice(value);
  // The same value now serves as a snapshot, first with the loose bounds and then with the exact
  // ones.
  host_choice(value, "auto");
  host_choice(value, "hevc");
}
