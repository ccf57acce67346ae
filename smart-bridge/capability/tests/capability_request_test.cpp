/*
 * Tests the rewriting of a capability request into an evidence profile and the matching of a
 * pairing record to an invitation. Both start from a valid sample and compare what happens when a
 * row changes it, with outcome() turning a thrown error into a word. That word also tells which
 * step refused: header faults give "plain" or "json", while later ones carry a text of their own.
 */
#include "smart-bridge/capability/capability_request.hpp"

#include <gtest/gtest.h>

#include "outcome.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"

namespace zyl::internet {
namespace {

using capability::test::outcome;
using platform::Json;

Json request() {
  return Json{{"product", "ZYL Stream Receiver"}, {"protocolVersion", 3},      {"command", "connectionCapabilities"},
              {"capabilityVersion", 5},           {"desktopVersion", 3},       {"codec", "auto"},
              {"receiverId", "player-3"},         {"hostId", "host-7"},        {"sessionWidth", 1920},
              {"sessionHeight", 1080},            {"sessionFps", 240},         {"bitDepth", 8},
              {"bitrateMbps", 40},                {"lowLatency", false},       {"hdr", false},
              {"chroma444", true}};
}

// Sets or adds one member on a fresh copy. It cannot remove one, so the request without a desktop
// version is made with erase().
Json with(const char* key, Json value) {
  Json changed = request();
  changed[key] = std::move(value);
  return changed;
}

TEST(CapabilityRequest, BecomesAnEvidenceQuery) {
  // The 40 in bitrateMbps becomes 40,000,000, and false, false, true for lowLatency, hdr and
  // chroma444 become 0, 0, 1.
  const ZYLCodecProfile expected{1920, 1080, 240, 8, 40'000'000, 0, 0, 1};
  EXPECT_TRUE(video::same_profile(capability::profile(request(), "player-3", "host-7"), expected));
  // The sign-in flag is checked and then dropped, so it leaves the profile unchanged.
  EXPECT_TRUE(
      video::same_profile(capability::profile(with("windows_sign_in", true), "player-3", "host-7"), expected));

  Json noDesktopVersion = request();
  noDesktopVersion.erase("desktopVersion");
  struct Case {
    const char* name;
    Json request;
    const char* expected;
  };
  // The command and version that profile() itself writes for the evidence reader are refused when
  // a player sends them. 1001 fps is one past the bound of 1000 it passes on.
  const Case cases[] = {
      {"command", with("command", "encoderCapabilities"), "plain"},
      {"capability version 1", with("capabilityVersion", 1), "plain"},
      {"desktop version 2", with("desktopVersion", 2), "plain"},
      {"no desktop version", noDesktopVersion, "json"},
      {"another receiver", with("receiverId", "player-4"), "plain"},
      {"another host", with("hostId", "host-8"), "plain"},
      {"sign-in false", with("windows_sign_in", false), "RTC_SIGN_IN_PURPOSE"},
      {"sign-in as text", with("windows_sign_in", "true"), "RTC_SIGN_IN_PURPOSE"},
      {"extra member", with("extra", 1), "Invalid capability request"},
      {"1001 fps", with("sessionFps", 1001), "Invalid capability number"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { capability::profile(c.request, "player-3", "host-7"); }), c.expected) << c.name;
}

TEST(CapabilityRequest, CodePairMatches) {
  const Json pair{{"invitation_id", "inv-1"}, {"target_id", "host-7"}, {"revoked_at", nullptr},
                  {"internet_enabled", true},  {"input_devices", 7}};
  const auto edited = [&](const char* key, Json value) {
    Json changed = pair;
    changed[key] = std::move(value);
    return changed;
  };
  Json missing = pair;
  // An absent revoked_at is not the same as null: a record counts as live only when the null is
  // there.
  missing.erase("revoked_at");
  struct Case {
    const char* name;
    Json pair;
    const char* invitation;
    bool expected;
  };
  // In the empty-invitation row both texts are equal, so the guard against an empty invitation is
  // what refuses it. The target row edits the record because the call below fixes "host-7". JSON
  // types count as well as values: 1 is not true, and 7.0 is not an integer.
  const Case cases[] = {
      {"match", pair, "inv-1", true},
      {"no inputs", edited("input_devices", 0), "inv-1", true},
      {"empty invitation", edited("invitation_id", ""), "", false},
      {"another invitation", pair, "inv-2", false},
      {"another target", edited("target_id", "host-8"), "inv-1", false},
      {"revoked", edited("revoked_at", "2026-01-01T00:00:00Z"), "inv-1", false},
      {"revocation missing", missing, "inv-1", false},
      {"internet disabled", edited("internet_enabled", false), "inv-1", false},
      {"internet enabled as 1", edited("internet_enabled", 1), "inv-1", false},
      {"input devices 8", edited("input_devices", 8), "inv-1", false},
      {"input devices -1", edited("input_devices", -1), "inv-1", false},
      {"input devices 7.0", edited("input_devices", 7.0), "inv-1", false},
      {"invitation as number", edited("invitation_id", 1), "inv-1", false},
      {"not an object", Json::array(), "inv-1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(code_pair_matches(c.pair, c.invitation, "host-7"), c.expected) << c.name;
}

}  // namespace
}  // namespace zyl::internet
