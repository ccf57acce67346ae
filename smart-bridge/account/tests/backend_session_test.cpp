/*
 * Runs a Session directly, without the client's worker, against the in-process backend. A run
 * signs in with a signed challenge when it has no usable token, then sends availability, heartbeat
 * and observation as far as they are due; the tests check the order of the requests, the limits on
 * each reply and what ends up in the state file. Many are tables of one change to an otherwise
 * valid device, compared by error kind: plain for a failed run, authentication for an account that
 * can't go on as it is. Test clocks pin the expiry limits to the exact tick.
 */
#include "smart-bridge/account/backend_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "account_harness.hpp"
#include "platform/clock.hpp"
#include "smart-bridge/records/tests/outcome.hpp"

namespace zyl::internet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using test::outcome;
using test::RegisteredDevice;

std::vector<std::string> paths(const test::Application& app) {
  std::vector<std::string> result;
  for (const auto& request : app.backend.requests()) result.push_back(request.method + " " + request.path);
  return result;
}

void expectPrivate(const RegisteredDevice& device) {
  EXPECT_EQ(test::mode_of(device.state_path), 0600u);
  EXPECT_EQ(test::mode_of(device.state_path.parent_path()), 0700u);
}

// 2026-01-01T00:00:00Z.
constexpr platform::WallTime kNewYear{std::chrono::seconds(1'767'225'600)};

// The whole path of a run. Both flags are false, yet the host sends a heartbeat and observes,
// because its saved availability is on.
TEST(BackendSession, RegisteredHostSignsInHeartbeatsAndObserves) {
  RegisteredDevice device(Role::host, true);
  const std::string other = device.add_other_device("player");
  device.app.backend.set_pairings(Json::array({{{"input_devices", 7}, {"id", "p"}}}));
  Session session = device.session();

  const Snapshot snapshot = session.run(std::nullopt, false, false, {});

  EXPECT_EQ(device.app.backend.verified_signatures(), 1);
  EXPECT_EQ(paths(device.app), (std::vector<std::string>{"POST /v1/auth/challenges", "POST /v1/auth/token",
                                                         "POST /v1/devices/me/heartbeat", "GET /v1/observe"}));
  const auto requests = device.app.backend.requests();
  // The two sign-in requests carry no bearer, as there is no token yet. Heartbeat and observation
  // then share the one token they obtained.
  EXPECT_EQ(requests[0].bearer, "");
  EXPECT_EQ(requests[0].body, Json({{"device_id", device.device_id}}));
  EXPECT_EQ(requests[1].bearer, "");
  EXPECT_EQ(requests[2].bearer.size(), 43u);
  EXPECT_EQ(requests[3].bearer, requests[2].bearer);
  EXPECT_EQ(snapshot.status, 2);
  EXPECT_TRUE(snapshot.enabled);
  EXPECT_EQ(snapshot.device_id, device.device_id);
  EXPECT_EQ(snapshot.fingerprint, device.app.key.fingerprint());
  EXPECT_EQ(snapshot.native_id, device.app.native_id);
  // The backend knows two devices of this account. The snapshot lists just the other one; this
  // device is described by the snapshot's own members.
  ASSERT_EQ(snapshot.devices.size(), 1u);
  EXPECT_EQ(snapshot.devices[0].id, other);
  EXPECT_EQ(snapshot.pairings.size(), 1u);
  EXPECT_NE(snapshot.last_good_contact.count(), 0);
  EXPECT_NE(snapshot.observation_time.count(), 0);

  // Within 15 s the next run reuses the token and skips the heartbeat.
  session.run(std::nullopt, false, false, {});
  EXPECT_EQ(device.app.backend.count("/v1/auth/challenges"), 1u);
  EXPECT_EQ(device.app.backend.count("/v1/devices/me/heartbeat"), 1u);
  EXPECT_EQ(device.app.backend.count("/v1/observe"), 2u);
}

TEST(BackendSession, PlayerWithoutWishesSignsInOnly) {
  RegisteredDevice device(Role::player);
  Session session = device.session();
  EXPECT_EQ(session.run(std::nullopt, false, false, {}).status, 2);
  EXPECT_EQ(paths(device.app), (std::vector<std::string>{"POST /v1/auth/challenges", "POST /v1/auth/token"}));
  // The first flag asks for a heartbeat and the second for an observation. A player does neither
  // without being asked, unlike a host with availability on.
  session.run(std::nullopt, true, true, {});
  EXPECT_EQ(device.app.backend.count("/v1/devices/me/heartbeat"), 1u);
  EXPECT_EQ(device.app.backend.count("/v1/observe"), 1u);
}

// The expiry has to lie after now and at most 62 s ahead, both ends to the microsecond. In the
// second row the clock stands 1 us before the new year, so the same expiry is 62.000001 s away and
// refused.
TEST(BackendSession, ChallengeExpiryWindow) {
  const struct {
    const char* name;
    platform::WallTime now;
    platform::WallTime expires;
    const char* expected;
  } cases[] = {
      {"exactly 62 s ahead", kNewYear, kNewYear + 62s, "ok"},
      {"62 s and 1 us ahead", kNewYear - 1us, kNewYear + 62s, "plain"},
      {"already passed", kNewYear, kNewYear - 1s, "plain"},
      {"now", kNewYear, kNewYear, "plain"},
  };
  for (const auto& c : cases) {
    platform::ScopedTestClock clock(1h, c.now);
    RegisteredDevice device(Role::player);
    device.app.backend.set_challenge_expiry([&](platform::WallTime) { return c.expires; });
    Session session = device.session();
    EXPECT_EQ(outcome([&] { session.authenticate({}); }), c.expected) << c.name;
    // A challenge with a bad expiry is refused before the sign callback is asked.
    EXPECT_EQ(device.app.sign_calls, c.expected == std::string("ok") ? 1 : 0) << c.name;
  }
}

TEST(BackendSession, TokenIsReusedForAtMost900Seconds) {
  platform::ScopedTestClock clock(1h, kNewYear);
  RegisteredDevice device(Role::player);
  // 902 s is longer than the 900 s of reuse, so it is the reuse limit and not the token's expiry
  // that ends the token's use in this test.
  device.app.backend.set_token_expiry([](platform::WallTime now) { return now + 902s; });
  Session session = device.session();
  session.authenticate({});
  // One nanosecond short of 900 s the token is still used. The 1 ns added below reaches exactly
  // 900 s, and that already takes a new sign-in.
  clock.advance(900s - 1ns);
  session.authenticate({});
  EXPECT_EQ(device.app.backend.count("/v1/auth/challenges"), 1u);
  clock.advance(1ns);
  session.authenticate({});
  EXPECT_EQ(device.app.backend.count("/v1/auth/challenges"), 2u);
}

// An expiry of 902 s ahead is the last of these to be accepted; 903 s is too far, and an expiry
// equal to now counts as passed.
TEST(BackendSession, TokenExpiryOutsideItsWindowIsRefused) {
  const struct {
    const char* name;
    std::chrono::microseconds ahead;
    const char* expected;
  } cases[] = {
      {"902 s", 902s, "ok"},
      {"903 s", 903s, "plain"},
      {"now", 0s, "plain"},
  };
  for (const auto& c : cases) {
    platform::ScopedTestClock clock(1h, kNewYear);
    RegisteredDevice device(Role::player);
    device.app.backend.set_token_expiry([&](platform::WallTime now) { return now + c.ahead; });
    Session session = device.session();
    EXPECT_EQ(outcome([&] { session.authenticate({}); }), c.expected) << c.name;
    if (c.expected == std::string("ok")) continue;
    // A refused token is never reused.
    outcome([&] { session.authenticate({}); });
    // Two calls, two challenges: the first call kept nothing that the second could have used.
    EXPECT_EQ(device.app.backend.count("/v1/auth/challenges"), 2u) << c.name;
  }
}

// Each row takes the valid text and changes one thing. A change anywhere in the text is an
// authentication error, and the sign counter shows that the altered text did not reach the key.
TEST(BackendSession, ForeignChallengeTextIsRefusedBeforeSigning) {
  const struct {
    const char* name;
    std::function<std::string(std::string)> bend;
  } cases[] = {
      {"trailing LF", [](std::string text) { return text + "\n"; }},
      {"seventh line", [](std::string text) { return text + "\nextra"; }},
      {"42-character nonce",
       [](std::string text) {
         // The nested searches give the position of the third line feed, so the character erased
         // is the first of the fourth line. The nonce there shrinks from 43 characters to 42.
         const auto third = text.find('\n', text.find('\n', text.find('\n') + 1) + 1);
         return text.erase(third + 1, 1);
       }},
      {"another origin",
       [](std::string text) {
         const auto first = text.find('\n');
         // Replaces the second line and keeps both line feeds. With line feeds at 10 and 30 it
         // replaces 19 characters starting at 11.
         return text.replace(first + 1, text.find('\n', first + 1) - first - 1, "https://elsewhere.invalid");
       }},
      {"another device's fingerprint",
       [](std::string text) { return text.substr(0, text.rfind('\n') + 1) + std::string(64, 'e'); }},
  };
  for (const auto& c : cases) {
    RegisteredDevice device(Role::host);
    device.app.backend.bend_challenge(c.bend);
    Session session = device.session();
    EXPECT_EQ(outcome([&] { session.authenticate({}); }), "authentication") << c.name;
    EXPECT_EQ(device.app.sign_calls, 0) << c.name;
  }
}

TEST(BackendSession, ATokenTheBackendForgotSignsInAgainOnce) {
  RegisteredDevice device(Role::host, true);
  Session session = device.session();
  ASSERT_EQ(session.run(std::nullopt, false, true, {}).status, 2);
  // Marks where the first run's requests end, so that the comparison below covers the second run
  // alone.
  const auto before = device.app.backend.requests().size();
  device.app.backend.forget_tokens();

  EXPECT_EQ(session.run(std::nullopt, false, true, {}).status, 2) << "a restarted backend is no revoked device";
  const auto requests = device.app.backend.requests();
  std::vector<std::string> sent;
  for (auto request = requests.begin() + static_cast<std::ptrdiff_t>(before); request != requests.end(); ++request)
    sent.push_back(request->method + " " + request->path + " " + std::to_string(request->status));
  // The 401 leads to one new sign-in and one repeat of the same request. No heartbeat shows up
  // because the first run's was sent less than 15 s ago.
  EXPECT_EQ(sent, (std::vector<std::string>{"GET /v1/observe 401", "POST /v1/auth/challenges 200",
                                            "POST /v1/auth/token 200", "GET /v1/observe 200"}));
  EXPECT_NE(requests.back().bearer, requests[before].bearer);
}

// A 401 on the observation is first answered with a new sign-in. If the repeat is refused too, the
// run fails as plain, since the sign-in itself worked; if the challenge is refused, the account
// is, and the error says authentication.
TEST(BackendSession, ARefusalAfterAFreshSignInIsPlainAndARefusedChallengeIsAuthentication) {
  const auto refused = [](const std::string& path) {
    // The method is derived from the path because the observation is a GET and the challenge a
    // POST.
    return zyl::test::backend::Fault{.method = path == "/v1/observe" ? "GET" : "POST", .path = path, .status = 401,
                 .code = "TOKEN_REVOKED", .retry_after = 7};
  };
  const struct {
    const char* name;
    std::vector<std::string> refusals;
    bool authentication;
  } cases[] = {
      {"the observation twice", {"/v1/observe", "/v1/observe"}, false},
      {"the observation, then the challenge", {"/v1/observe", "/v1/auth/challenges"}, true},
  };
  for (const auto& c : cases) {
    RegisteredDevice device(Role::host);
    Session session = device.session();
    // Each entry stands for one refused request, so listing the same path twice refuses the
    // request and its repeat.
    for (const auto& path : c.refusals) device.app.backend.fail_next(refused(path));
    try {
      session.run(std::nullopt, false, true, {});
      ADD_FAILURE() << c.name << ": the run succeeded";
    } catch (const Error& error) {
      // The status, retry time and code of the refused reply stay on the error whichever kind it
      // is.
      EXPECT_EQ(error.authentication(), c.authentication) << c.name;
      EXPECT_EQ(error.status(), 401) << c.name;
      EXPECT_EQ(error.retry_after(), 7) << c.name;
      EXPECT_EQ(error.code(), "TOKEN_REVOKED") << c.name;
    }
    // The refused token is forgotten: the next run signs in and gets through.
    EXPECT_EQ(session.run(std::nullopt, false, true, {}).status, 2) << c.name;
  }
}

// A code is kept if it is text of at most 64 characters in the form of the first rows: 64 letters
// stay, 65 are dropped, and so is a lower-case one. Without a usable code the error still carries
// the status and the retry time. A body that is plain text, or an error member that is no object,
// must not throw.
TEST(BackendSession, ResponseErrorKeepsOnlyWellFormedCodes) {
  const struct {
    int status;
    Json body;
    bool authentication;
    std::string code;
  } cases[] = {
      {403, {{"error", {{"code", "DEVICE_REVOKED_2"}}}}, true, "DEVICE_REVOKED_2"},
      {500, {{"error", {{"code", std::string(64, 'A')}}}}, false, std::string(64, 'A')},
      {500, {{"error", {{"code", std::string(65, 'A')}}}}, false, ""},
      {429, {{"error", {{"code", "slow_down"}}}}, false, ""},
      {400, {{"error", {{"code", 5}}}}, false, ""},
      {400, {{"error", "BAD"}}, false, ""},
      {502, "gateway", false, ""},
  };
  for (const auto& c : cases) {
    const Error error = response_error({c.status, c.body, 3});
    EXPECT_EQ(error.authentication(), c.authentication) << c.body;
    EXPECT_EQ(error.status(), c.status);
    EXPECT_EQ(error.retry_after(), 3);
    EXPECT_EQ(error.code(), c.code) << c.body;
  }
}

// The kind of error matters: an observation that breaks its limits is a plain failure, while one
// that lacks this device, or shows it on another platform, says that the account no longer fits.
TEST(BackendSession, ObservationOutsideItsRulesFailsTheRun) {
  const auto intents = [](std::size_t count) { return Json(std::vector<Json>(count, Json::object())); };
  const struct {
    const char* name;
    std::function<void(RegisteredDevice&)> arrange;
    const char* expected;
  } cases[] = {
      {"fifth member",
       [](RegisteredDevice& d) {
         // This device is missing from the list as well, which alone would be an authentication
         // error. The plain result shows that the extra member is noticed first.
         d.app.backend.fail_next({.method = "GET",
                                  .path = "/v1/observe",
                                  .data = Json{{"devices", Json::array()},
                                               {"pairings", Json::array()},
                                               {"stream_intents", Json::array()},
                                               {"access_requests", Json::array()},
                                               {"extra", 1}}});
       },
       "plain"},
      {"101 stream intents", [&](RegisteredDevice& d) { d.app.backend.set_stream_intents(intents(101)); }, "plain"},
      {"an invalid stream intent", [&](RegisteredDevice& d) { d.app.backend.set_stream_intents(intents(1)); }, "plain"},
      {"257 devices",
       [](RegisteredDevice& d) {
         // 256 others and this device make 257, one more than the last row accepts.
         for (int i = 0; i < 256; ++i) d.add_other_device("player");
       },
       "plain"},
      {"this device twice",
       [](RegisteredDevice& d) {
         // A well-formed record with this device's id, added to the one the backend lists anyway.
         // The repeated id is what makes the observation fail.
         d.app.backend.set_extra_devices(Json::array({{{"id", d.device_id},
                                                       {"label", "again"},
                                                       {"platform", "linux"},
                                                       {"kind", "host"},
                                                       {"fingerprint", d.app.key.fingerprint()},
                                                       {"online", true},
                                                       {"internet_enabled", false},
                                                       {"internet_allowed", true}}}));
       },
       "plain"},
      {"pairing with input devices 8",
       [](RegisteredDevice& d) {
         // One above the 7 that the first test's pairing passes with.
         d.app.backend.set_pairings(Json::array({{{"input_devices", 8}}}));
       },
       "plain"},
      {"pairing that is no object", [](RegisteredDevice& d) { d.app.backend.set_pairings(Json::array({7})); }, "plain"},
      {"101 access requests",
       [](RegisteredDevice& d) { d.app.backend.set_access_requests(Json(std::vector<Json>(101, Json::object()))); },
       "plain"},
      {"this device not listed",
       [](RegisteredDevice& d) {
         // A well-formed but empty observation, so the missing device is the sole reason for the
         // refusal.
         d.app.backend.fail_next({.method = "GET",
                                  .path = "/v1/observe",
                                  .data = Json{{"devices", Json::array()},
                                               {"pairings", Json::array()},
                                               {"stream_intents", Json::array()},
                                               {"access_requests", Json::array()}}});
       },
       "authentication"},
      {"this device on another platform",
       [](RegisteredDevice& d) {
         // Changes a copy and adds it again under the same id, so that everything but the platform
         // stays as registered.
         auto entry = *d.app.backend.device(d.device_id);
         entry.platform = "macos";
         d.app.backend.add_device(entry);
       },
       "authentication"},
      {"100 access requests and 256 devices",
       [](RegisteredDevice& d) {
         d.app.backend.set_access_requests(Json(std::vector<Json>(100, Json::object())));
         // 255 others and this device make exactly 256, accepted together with 100 access
         // requests.
         for (int i = 0; i < 255; ++i) d.add_other_device("player");
       },
       "ok"},
  };
  for (const auto& c : cases) {
    RegisteredDevice device(Role::host);
    Session session = device.session();
    session.authenticate({});  // the platform case bends the record the token reply carries too
    c.arrange(device);
    EXPECT_EQ(outcome([&] { session.run(std::nullopt, false, true, {}); }), c.expected) << c.name;
  }
}

// The state file says off and the backend says on. No availability is passed to the run, so the
// new value can come from the backend's record alone, and it is written back to the file.
TEST(BackendSession, HostTakesItsAvailabilityFromTheBackend) {
  RegisteredDevice device(Role::host, false);
  auto entry = *device.app.backend.device(device.device_id);
  entry.internet_enabled = true;
  device.app.backend.add_device(entry);
  Session session = device.session();
  EXPECT_FALSE(session.saved_enabled());

  const Snapshot snapshot = session.run(std::nullopt, false, false, {});

  EXPECT_TRUE(snapshot.enabled);
  EXPECT_TRUE(session.saved_enabled());
  EXPECT_EQ(device.state_document().at("host_enabled"), true);
  // The save replaces a value and adds nothing. A sixth member would make the file unusable for
  // the next session.
  EXPECT_EQ(device.state_document().size(), 5u);
  expectPrivate(device);
  // Written compact with sorted members, no newline.
  std::ifstream file(device.state_path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(file), {});
  // Parsing the file and writing it again has to give the same bytes, which would fail on a line
  // break, extra spaces or another member order.
  EXPECT_EQ(text, platform::writeJsonSorted(device.state_document()));
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_FALSE(fs::exists(device.state_path.string() + ".tmp"));
}

TEST(BackendSession, AvailabilityIsSentAndSaved) {
  RegisteredDevice device(Role::host, false);
  // Opens the folder to its group first, mode 0750. The session still accepts it, and
  // expectPrivate below shows that saving narrows it back to 0700.
  fs::permissions(device.state_path.parent_path(),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  Session session = device.session();
  const Snapshot snapshot = session.run(true, false, false, {});
  EXPECT_TRUE(snapshot.enabled);
  EXPECT_TRUE(device.app.backend.device(device.device_id)->internet_enabled);
  // Index 2 is the request after the two of the sign-in, so availability is sent before the
  // heartbeat.
  EXPECT_EQ(device.app.backend.requests()[2].body, Json({{"enabled", true}}));
  EXPECT_EQ(device.state_document().at("host_enabled"), true);
  expectPrivate(device);
  // Saved availability makes the host eligible for the heartbeat in the same run.
  EXPECT_EQ(device.app.backend.count("/v1/devices/me/heartbeat"), 1u);

  // The reply carries internet_enabled as text instead of a boolean. The run fails, and the file
  // keeps its true, since a reply that does not pass its checks is not saved.
  device.app.backend.fail_next(
      {.method = "PUT",
       .path = "/v1/devices/me/internet-availability",
       .data = Json{{"device_id", device.device_id}, {"internet_enabled", "false"}, {"host_session_grant", false}}});
  EXPECT_EQ(outcome([&] { session.run(false, false, false, {}); }), "plain");
  EXPECT_EQ(device.state_document().at("host_enabled"), true);

  RegisteredDevice player(Role::player);
  Session player_session = player.session();
  // Refused on the player's side: the count below shows that no availability request was sent.
  EXPECT_EQ(outcome([&] { player_session.run(true, false, false, {}); }), "authentication");
  EXPECT_EQ(player.app.backend.count("/v1/devices/me/internet-availability"), 0u);
}

// The values are checked with their types: 45 as text fails like 44, and a grant of 0 fails
// although it resembles false.
TEST(BackendSession, HeartbeatReplyIsChecked) {
  const struct {
    const char* name;
    Json ttl;
    Json grant;
    const char* expected;
  } cases[] = {
      {"as expected", 45, false, "ok"},
      {"ttl as text", "45", false, "plain"},
      {"ttl 44", 44, false, "plain"},
      {"grant 0", 45, 0, "plain"},
  };
  for (const auto& c : cases) {
    RegisteredDevice device(Role::player);
    // The fault replaces just the heartbeat's data, so the sign-in before it runs as usual.
    device.app.backend.fail_next({.method = "POST",
                                  .path = "/v1/devices/me/heartbeat",
                                  .data = Json{{"device_id", device.device_id},
                                               {"ttl_seconds", c.ttl},
                                               {"host_session_grant", c.grant},
                                               {"last_seen", "2026-01-01T00:00:00Z"}}});
    Session session = device.session();
    EXPECT_EQ(outcome([&] { session.run(std::nullopt, true, false, {}); }), c.expected) << c.name;
  }
}

// Each row leaves something at the state path that the session must not use. That is an
// authentication error and not an unregistered device, which would invite registering over it, and
// no request is sent.
TEST(BackendSession, UnusableStateFileBreaksTheSession) {
  const struct {
    const char* name;
    std::function<void(RegisteredDevice&)> arrange;
  } cases[] = {
      {"8,193 bytes",
       [](RegisteredDevice& d) { std::ofstream(d.state_path, std::ios::trunc) << std::string(8'193, ' '); }},
      {"symbolic link",
       [](RegisteredDevice& d) {
         // The target is the same valid private file, so the link itself is what gets refused.
         const fs::path target = d.state_path.parent_path() / "real.json";
         fs::rename(d.state_path, target);
         fs::create_symlink(target, d.state_path);
       }},
      {"sixth member",
       [](RegisteredDevice& d) {
         // Written through write_state, which keeps the modes private, so the extra member is the
         // only thing wrong.
         Json state = d.state_document();
         state["label"] = "x";
         d.write_state(state);
       }},
      {"mode 0644",
       [](RegisteredDevice& d) {
         fs::permissions(d.state_path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                           fs::perms::others_read);
       }},
      {"the other role",
       [](RegisteredDevice& d) {
         // The text is valid for a player, but the session is made for a host.
         Json state = d.state_document();
         state["role"] = "player";
         d.write_state(state);
       }},
      {"upper-case device id",
       [](RegisteredDevice& d) {
         Json state = d.state_document();
         state["device_id"] = "ABCDEF00-0000-0000-0000-000000000000";
         d.write_state(state);
       }},
      {"availability as text",
       [](RegisteredDevice& d) {
         Json state = d.state_document();
         state["host_enabled"] = "true";
         d.write_state(state);
       }},
      {"not JSON", [](RegisteredDevice& d) { std::ofstream(d.state_path, std::ios::trunc) << "{"; }},
      {"a folder",
       [](RegisteredDevice& d) {
         fs::remove(d.state_path);
         // The path exists but is no regular file, which is treated differently from a path where
         // nothing exists.
         fs::create_directory(d.state_path);
       }},
      // What another user could have placed: the folder a link, or in a
      // folder open to everybody's writes.
      {"the folder a link",
       [](RegisteredDevice& d) {
         const fs::path real = d.folder.path() / "elsewhere";
         fs::rename(d.state_path.parent_path(), real);
         fs::create_directory_symlink(real, d.state_path.parent_path());
       }},
      {"the folder in a folder open to all",
       [](RegisteredDevice& d) { fs::permissions(d.folder.path(), fs::perms::all); }},
  };
  for (const auto& c : cases) {
    RegisteredDevice device(Role::host, true);
    // The file is changed before the session is made, so the session meets it as it would at a
    // start.
    c.arrange(device);
    Session session = device.session();
    EXPECT_FALSE(session.registered()) << c.name;
    EXPECT_EQ(outcome([&] { session.run(std::nullopt, true, true, {}); }), "authentication") << c.name;
    EXPECT_EQ(outcome([&] { session.authenticate({}); }), "authentication") << c.name;
    EXPECT_EQ(device.app.http_calls, 0) << c.name;
  }
}

// With nothing at the state path a run succeeds with status 0 and an empty snapshot and sends
// nothing. Authenticating is still an error, because there is no device id to sign in with.
TEST(BackendSession, MissingStateFileIsAnUnregisteredDevice) {
  for (const bool dangling : {false, true}) {
    RegisteredDevice device(Role::host, true);
    fs::remove(device.state_path);
    // A link whose target does not exist counts as a missing file, while a link to an existing
    // file breaks the session.
    if (dangling) fs::create_symlink(device.folder.path() / "nowhere", device.state_path);
    Session session = device.session();
    const Snapshot snapshot = session.run(std::nullopt, true, true, {});
    EXPECT_EQ(snapshot.status, 0);
    EXPECT_TRUE(snapshot.device_id.empty());
    EXPECT_EQ(device.app.http_calls, 0);
    EXPECT_EQ(outcome([&] { session.authenticate({}); }), "authentication");
  }
}

TEST(BackendSession, SavedStateOfAnotherIdentityIsRefused) {
  RegisteredDevice device(Role::player);
  // Changed after the constructor wrote the state file, so the identity callback now reports
  // another native_id than the one saved.
  device.app.native_id = "another-native-id";
  Session session = device.session();
  EXPECT_EQ(outcome([&] { session.run(std::nullopt, true, true, {}); }), "authentication");
  EXPECT_EQ(device.app.http_calls, 0);
}

// A link in the state's place is refused; one where a temporary file might
// go is never written through (the temporary name is a fresh one).
TEST(BackendSession, PersistRefusesLinks) {
  const std::pair<const char*, const char*> cases[] = {{"device.json", "authentication"},
                                                       {"device.json.tmp", "ok"}};
  for (const auto& [name, expected] : cases) {
    RegisteredDevice device(Role::host, true);
    Session session = device.session();
    const fs::path elsewhere = device.folder.path() / "elsewhere";
    std::ofstream(elsewhere) << "untouched";
    // create_symlink fails if the name is taken, so the real file has to go first. In the other
    // row it stays and is replaced by the save.
    if (std::string(name) == "device.json") fs::remove(device.state_path);
    fs::create_symlink(elsewhere, device.state_path.parent_path() / name);
    // Works from the state the session already holds, so the removed file does not matter; the
    // link in its place is what is refused.
    EXPECT_EQ(outcome([&] { session.persist(); }), expected) << name;
    std::ifstream file(elsewhere);
    // Read through the target's own path: a save that followed the link would have replaced this
    // text.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "untouched") << name;
  }
}

// All the wishes are on and the host is registered, so the stop alone keeps the run from sending.
// It ends as plain, because a stopped run says nothing about the account.
TEST(BackendSession, StoppedTokenSendsNothing) {
  RegisteredDevice device(Role::host, true);
  Session session = device.session();
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(outcome([&] { session.run(std::nullopt, true, true, stop.get_token()); }), "plain");
  EXPECT_EQ(device.app.http_calls, 0);
}

}  // namespace
}  // namespace zyl::internet
