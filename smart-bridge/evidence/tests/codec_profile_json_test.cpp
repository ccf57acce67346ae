/*
 * Turns capability requests into codec profiles and profiles into JSON and back, checking the
 * values on the way through and the exact error for each broken rule. A valid request is the
 * starting point, and small helpers return copies with one member set or removed. The second half
 * does the same for the JSON form of a profile, starting from what profile_json writes, so the
 * writer and the reader are held to the same format.
 */
#include "smart-bridge/evidence/codec_profile_json.hpp"

#include <gtest/gtest.h>

#include "outcome.hpp"

namespace zyl::video {
namespace {

using platform::Json;
using test::outcome;

// The member count matters: these are exactly 15, and one more or one fewer is refused. HDR is on
// with a bit depth of 10, so lowering the depth to 8 is enough to make the profile contradictory.
Json request() {
  return Json{{"product", "ZYL Stream Receiver"},
              {"protocolVersion", 3},
              {"command", "encoderCapabilities"},
              {"capabilityVersion", 1},
              {"codec", "auto"},
              {"receiverId", "player-3"},
              {"hostId", "host-7"},
              {"sessionWidth", 2560},
              {"sessionHeight", 1440},
              {"sessionFps", 120},
              {"bitDepth", 10},
              {"bitrateMbps", 50},
              {"lowLatency", true},
              {"hdr", true},
              {"chroma444", false}};
}

Json with(const char* key, Json value) {
  Json changed = request();
  // Assigning to a key that does not exist adds it, which is how the "extra" case gets its 16th
  // member.
  changed[key] = std::move(value);
  return changed;
}

Json without(const char* key) {
  Json changed = request();
  changed.erase(key);
  return changed;
}

TEST(EvidenceProfile, ReadsTheRequestedProfile) {
  const ZYLCodecProfile profile = evidence_profile(request(), 1000);
  // The request gives the bitrate in megabits and the profile holds bits per second, so 50 becomes
  // 50,000,000. Flags become 1 or 0 in the struct and turn back into booleans in the JSON below.
  const ZYLCodecProfile expected{2560, 1440, 120, 10, 50'000'000, 1, 1, 0};
  EXPECT_TRUE(same_profile(profile, expected));
  EXPECT_EQ(profile_json(profile),
            Json::parse(R"({"width":2560,"height":1440,"fps":120,"bitDepth":10,"bitrate":50000000,)"
                        R"("lowLatency":true,"hdr":true,"chroma444":false})"));
  // Reading the written JSON must give the same profile again, so a field added to one direction
  // has to be added to the other.
  EXPECT_TRUE(same_profile(media_profile(profile_json(profile)), profile));
}

TEST(EvidenceProfile, RefusesEachRule) {
  struct Case {
    const char* name;
    Json request;
    std::uint32_t bound;
    const char* expected;
  };
  // Several cases sit on an edge. The bound itself is refused at 23 and 1001 though the request is
  // good. A rate of 120 passes at bound 120 and fails at 60, so the bound is inclusive. An
  // identity may have 128 bytes but not 129. 18446744073709551615 is the largest unsigned 64-bit
  // value and would turn into -1 in a signed conversion. A bitDepth of 9 is a proper number, so it
  // fails as a profile rather than as a number.
  const Case cases[] = {
      {"bound 23", request(), 23, "Invalid transport FPS bound"},
      {"bound 1001", request(), 1001, "Invalid transport FPS bound"},
      {"16th member", with("extra", 1), 1000, "Invalid capability request"},
      {"member missing", without("hdr"), 1000, "Invalid capability request"},
      {"codec h264", with("codec", "h264"), 1000, "Invalid capability request"},
      {"protocol version 3.0", with("protocolVersion", 3.0), 1000, "Invalid capability request"},
      {"not an object", Json::array(), 1000, "Invalid capability request"},
      {"empty receiver", with("receiverId", ""), 1000, "Invalid capability identity"},
      {"host of 129 bytes", with("hostId", std::string(129, 'h')), 1000, "Invalid capability identity"},
      {"host with DEL", with("hostId", "host\x7f"), 1000, "Invalid capability identity"},
      {"host of 128 bytes", with("hostId", std::string(128, 'h')), 1000, "ok"},
      {"sessionFps 23", with("sessionFps", 23), 1000, "Invalid capability number"},
      {"sessionFps above the bound", request(), 60, "Invalid capability number"},
      {"sessionFps 120 at bound 120", request(), 120, "ok"},
      {"width 3841", with("sessionWidth", 3841), 1000, "Invalid capability number"},
      {"bitrate 0", with("bitrateMbps", 0), 1000, "Invalid capability number"},
      {"bitrate 50.0", with("bitrateMbps", 50.0), 1000, "Invalid capability number"},
      {"bitrate as text", with("bitrateMbps", "50"), 1000, "Invalid capability number"},
      {"huge unsigned height", with("sessionHeight", 18446744073709551615ULL), 1000, "Invalid capability number"},
      {"flag as 1", with("lowLatency", 1), 1000, "Invalid capability flag"},
      {"bitDepth 9", with("bitDepth", 9), 1000, "Invalid capability profile"},
      {"HDR at 8 bits", with("bitDepth", 8), 1000, "Invalid capability profile"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { evidence_profile(c.request, c.bound); }), c.expected) << c.name;
}

TEST(MediaProfile, RefusesWhatProfileJsonNeverWrites) {
  // HDR is off at 8 bits here, so switching it on alone breaks the profile, which the last case
  // below uses.
  const Json valid = profile_json({1920, 1080, 60, 8, 20'000'000, 0, 0, 0});
  const auto edited = [&](const char* key, Json value) {
    // Works on a copy, which leaves the shared valid object untouched for the other cases.
    Json changed = valid;
    changed[key] = std::move(value);
    return changed;
  };
  Json ninth = valid;
  ninth["codec"] = "h264";
  struct Case {
    const char* name;
    Json json;
    const char* expected;
  };
  // The message shows how far reading got. A wrong type or a value beyond 32 bits, such as
  // 4294967296, fails as a number or flag, while width 0 and fps 1001 fit their type and fail when
  // the profile is judged as a whole. In a capability request, a width out of range is already
  // reported as a number.
  const Case cases[] = {
      {"valid", valid, "ok"},
      {"ninth member", ninth, "Invalid media profile"},
      {"not an object", Json("1920x1080"), "Invalid media profile"},
      {"negative width", edited("width", -1), "Invalid media number"},
      {"bitrate beyond 32 bits", edited("bitrate", 4294967296ULL), "Invalid media number"},
      {"fps 60.0", edited("fps", 60.0), "Invalid media number"},
      {"flag as 0", edited("hdr", 0), "Invalid media flag"},
      {"width 0", edited("width", 0), "Invalid media profile"},
      {"fps 1001", edited("fps", 1001), "Invalid media profile"},
      {"HDR at 8 bits", edited("hdr", true), "Invalid media profile"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome([&] { media_profile(c.json); }), c.expected) << c.name;
}

}  // namespace
}  // namespace zyl::video
