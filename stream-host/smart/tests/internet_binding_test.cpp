/*
 * Checks internetBinding() against a fixed clock: the fields it joins, the expiry it writes and
 * the input it refuses. Two builders supply a valid attestation and a valid snapshot, and each
 * test changes just the part it is about. The clock's 750 ms make visible that expiries are cut to
 * whole seconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/smart/internet_binding.hpp"

namespace zyl::host {
namespace {

using Json = platform::Json;
using namespace std::chrono_literals;

// 2026-12-18T10:00:00.750Z
const platform::WallTime kNow = platform::WallTime(std::chrono::sys_days(std::chrono::year(2026) / 12 / 18).time_since_epoch()) + 10h + 750ms;

Json attested() {
  return Json{{"native_session_id", std::string(32, 'a')},
              {"native_authorization_generation", std::string(32, 'b')},
              {"source_generation", std::string(32, 'c')},
              {"rtc", {{"stack", "libwebrtc"}}},
              {"media", {{"width", 1280}}},
              {"scopes", {"audio", "input", "screen"}}};
}

// `remaining` is a Json rather than a number so that a test can also pass a wrong type, such as a
// string.
Json snapshot(Json remaining) {
  return Json{{"live", true},
              {"config",
               {{"role", "host"},
                {"access_request_id", "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f"},
                {"host_device_id", "0b8f3c1e-2d4a-4f6b-9c8d-7e6f5a4b3c2d"},
                {"player_device_id", "1c9f4d2e-3e5b-4a7c-8d9e-8f7a6b5c4d3e"},
                {"host_native_id", "mac:host"},
                {"player_native_id", "player-native"},
                {"host_fingerprint", std::string(64, 'd')},
                {"player_fingerprint", std::string(64, 'e')},
                {"pairing_generation", 7},
                {"remaining_ms", remaining},
                {"room_id", "room"}}}};
}

TEST(InternetBinding, JoinsTheAttestationToTheAccessesIdentities) {
  const Json binding = internetBinding(attested(), snapshot(90'000), kNow);
  // The attested part, the access's identities as the attempt reports them,
  // and the continuous transport until the access runs out.
  Json expected = attested();
  const Json config = snapshot(90'000).at("config");
  for (const char* key : {"access_request_id", "host_device_id", "player_device_id", "host_native_id",
                          "player_native_id", "host_fingerprint", "player_fingerprint", "pairing_generation"})
    expected[key] = config.at(key);
  // 90000 ms after 10:00:00.750 is 10:01:30.750, and the fraction is cut off, not rounded up to
  // :31.
  expected.update(Json{{"expires_at", "2026-12-18T10:01:30Z"},
                       {"transport_engine", "libwebrtc"},
                       {"session_lifetime", "host_consent"}});
  EXPECT_EQ(binding, expected);
  // Six attested fields, eight identities and three added here make 17; an extra field in the
  // binding would show up in this count as well.
  EXPECT_EQ(binding.size(), 17U);
}

// 200000 ms is capped to 120000, so the first two cases both end at 10:02:00.750, written as
// 10:02:00. 3001 ms is the smallest whole number above the refused limit: 10:00:03.751 becomes
// 10:00:03.
TEST(InternetBinding, ExpiresWithTheAccessButNeverBeyondTwoMinutes) {
  const struct {
    Json remaining;
    const char* expiry;
  } cases[] = {
      {200'000, "2026-12-18T10:02:00Z"},
      {120'000, "2026-12-18T10:02:00Z"},
      {3'001, "2026-12-18T10:00:03Z"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(internetBinding(attested(), snapshot(c.remaining), kNow).at("expires_at"), c.expiry) << c.remaining;
}

TEST(InternetBinding, AnAccessWithThreeSecondsOrLessLeftGetsNone) {
  // Written in whole seconds such a binding would expire 2 s or less after
  // now: the backend would refuse it.
  for (const std::int64_t remaining : {3'000, 1'000, 0, -5}) {
    // A try block is used instead of EXPECT_THROW because the error's code is checked too, and the
    // failure line catches a call that returns normally. Zero and a negative remainder must give
    // the same code as 3000, the upper edge of the refused range.
    try {
      internetBinding(attested(), snapshot(remaining), kNow);
      ADD_FAILURE() << remaining << " ms left gave a binding";
    } catch (const smart::ZYLSmartError& error) {
      EXPECT_EQ(error.code(), "PILOT_EXPIRED") << remaining;
    }
  }
}

TEST(InternetBinding, RefusesWhatItCannotRead) {
  Json noPlayer = snapshot(90'000);
  noPlayer["config"].erase("player_device_id");
  Json zeroGeneration = snapshot(90'000);
  zeroGeneration["config"]["pairing_generation"] = 0;
  // In turn: a missing identity, a generation below 1, a remaining time that is text, and a
  // snapshot without "config". These must raise the wire failure, not the expiry error of the test
  // above.
  for (const Json& bad : {noPlayer, zeroGeneration, snapshot("soon"), Json::object()})
    EXPECT_THROW(internetBinding(attested(), bad, kNow), smart::DesktopWire::Failure) << bad.dump();
  // The snapshot is valid here, so the refusal can come only from the attestation being an array
  // instead of an object.
  EXPECT_THROW(internetBinding(Json::array(), snapshot(90'000), kNow), smart::DesktopWire::Failure);
}

}  // namespace
}  // namespace zyl::host
