/*
 * Covers three player records: the target that authorises a session, the failure texts shown for a
 * request, and the streaming preferences. The target tests begin with a pair that passes and break
 * one condition at a time, then show that an internet authority takes over from the local checks.
 * The failure tests hold raw texts to an exact match, and the preference tests compare the
 * engine's verdict with what was asked for.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "smart-client/bridge/smart_error.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/records/player_streaming_preferences.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"

namespace zyl::player {
namespace {

// True only for the staleAuthorization error. Another ZYLSecurityError gives false, and an
// exception of a different type escapes and fails the test, so a check that breaks for an
// unrelated reason is not counted as stale.
bool stale(const DesktopTarget& target) {
  try {
    target.check();
    return false;
  } catch (const core::ZYLSecurityError& error) {
    return error == core::ZYLSecurityError::staleAuthorization();
  }
}

TEST(DesktopTarget, EachBrokenConditionMakesTheAuthorizationStale) {
  test::PlayerPair pair;
  // Without this baseline the cases below could all pass on a target that was stale from the
  // start.
  EXPECT_FALSE(stale(pair.target())) << "the pair as stored authorises a session";

  struct Case {
    const char* name;
    std::function<void(DesktopTarget&)> breakIt;
  };
  const Case cases[] = {
      {"no local record", [](DesktopTarget& t) { t.localRecord.reset(); }},
      {"no local store", [](DesktopTarget& t) { t.localStore.reset(); }},
      {"record about another host", [](DesktopTarget& t) { t.hostID = "host-2"; }},
      {"record with another key", [](DesktopTarget& t) { t.fingerprint = test::key64('c'); }},
      {"record's peer is not a host", [](DesktopTarget& t) { t.localRecord->peerRole = "player"; }},
      {"record not held as player", [](DesktopTarget& t) { t.localRecord->localRole = "host"; }},
      {"another epoch", [](DesktopTarget& t) { t.epoch = "other"; }},
      {"store holds another record", [](DesktopTarget& t) { t.localRecord->revision = test::hex32('9'); }},
  };
  for (const auto& c : cases) {
    // A new target for each case keeps the breaks apart. Resetting localStore drops only this
    // target's handle; the pair still holds the store.
    DesktopTarget target = pair.target();
    c.breakIt(target);
    EXPECT_TRUE(stale(target)) << c.name;
  }

  // The target is taken before the revocation, so its own copy of the record is unchanged and the
  // refusal has to come from the store it shares with the pair.
  const DesktopTarget before = pair.target();
  pair.revoke();
  EXPECT_TRUE(stale(before)) << "a revoked record";
}

TEST(DesktopTarget, TheInternetAuthorityReplacesTheLocalChecks) {
  DesktopTarget target;  // nothing local at all
  int asked = 0;
  // A default target would be stale by the local rules, so passing shows they are skipped, and the
  // count shows the authority is asked once per check.
  target.internetAuthority = [&] { ++asked; };
  EXPECT_NO_THROW(target.check());
  EXPECT_EQ(asked, 1);

  test::PlayerPair pair;
  DesktopTarget local = pair.target();
  local.internetAuthority = [] { throw smart::ZYLSmartError("internet_permission", false, 0); };
  EXPECT_THROW(local.check(), smart::ZYLSmartError) << "a valid local pair does not excuse a refusing authority";
}

TEST(DesktopRequestFailure, RawValuesRoundTripAndNothingElseParses) {
  using Case = DesktopRequestFailure::Case;
  // Going from kind to text and back catches two kinds that share a text as well as a text that
  // does not parse.
  for (const Case kind : {Case::noProfile, Case::invalidHost, Case::busy, Case::decoder}) {
    const DesktopRequestFailure failure(kind);
    const auto parsed = DesktopRequestFailure::fromRawValue(failure.rawValue());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->kind(), kind);
  }
  EXPECT_EQ(DesktopRequestFailure::busy().rawValue(), "Host sibuk");
  EXPECT_EQ(DesktopRequestFailure::invalidHost().rawValue(),
            "Kemampuan media Host tidak valid. Periksa versi Host dan coba lagi.");
  // The near misses differ from "Host sibuk" by the case of one letter or by a trailing space, so
  // matching must neither fold case nor trim.
  for (const char* other : {"", "host sibuk", "Host sibuk ", "Status belum diketahui",
                            "No media profile is shared by the source, Host and Player."})
    EXPECT_FALSE(DesktopRequestFailure::fromRawValue(other).has_value()) << other;
}

TEST(PlayerStreamingPreferences, CheckedReadsTheEnginesVerdict) {
  PlayerStreamingPreferences preferences;
  preferences.resolution = "1920x1080";
  preferences.codec = "h264";
  preferences.bitrateLimitMbps = 10;
  // Version 1 and 60 fps are not set above; they come from the defaults and are still written out.
  EXPECT_EQ(preferences.json(), (platform::Json{{"version", 1}, {"resolution", "1920x1080"}, {"fps", 60},
                                                {"codec", "h264"}, {"bitrateLimitMbps", 10}}));
  const auto verdict = preferences.checked();
  EXPECT_TRUE(verdict.allowed);
  // A warning does not refuse: this profile is allowed and flagged at once. The "normal" in the
  // expected profile is added by the verdict, since the preferences have no such key.
  EXPECT_TRUE(verdict.bitrateWarning);
  EXPECT_EQ(verdict.profile.json(), smart::DesktopMediaProfile(1920, 1080, 60, 10, "normal", "h264").json());

  preferences.fps = 45;  // not a rate the preferences offer
  // An unsupported rate throws instead of returning a verdict with allowed set to false.
  EXPECT_THROW(preferences.checked(), smart::ZYLSmartError);
}

}  // namespace
}  // namespace zyl::player
