#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "smart-bridge/route/route.hpp"
#include "smart-bridge/route/tests/outcome.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::internet::pilot {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::outcome;
using zyl::test::backend::GrantDocuments;

// A player's route activated with the backend's binding, the host's desktop
// grant of the same session and its media.
struct Native {
  explicit Native(bool signIn) : documents(platform::wallNow()) {
    if (signIn) documents.requested_scopes = Json::array({"input", "screen"});
    route = Route::parse(documents.grant(Role::player), Role::player, documents.account(Role::player),
                         documents.listed(Role::host), documents.access_request_id, platform::monotonicNow() + 1h);
    route.activate(documents.descriptor());
    const Json binding = documents.binding();
    grant = {{"status", "approved"},
             {"hostId", documents.listed(Role::host).native_id},
             {"grantedScopes", {{"video", true}, {"audio", !signIn}, {"input", true}}},
             {"inputDevices", signIn ? 2 : documents.input_devices},
             {"rtc", binding["rtc"]},
             {"sessionId", binding["native_session_id"]},
             {"authorizationGeneration", binding["native_authorization_generation"]},
             {"source", {{"generation", binding["source_generation"]}}}};
    media = binding["media"];
  }

  std::string matches() const {
    bool result = false;
    const std::string word = outcome([&] { result = route.matches_native(grant, media); });
    return word == "ok" ? (result ? "true" : "false") : word;
  }

  GrantDocuments documents;
  Route route;
  Json grant;
  Json media;
};

TEST(NativeMatchTest, GrantAndMediaMustBeTheBindingsOwn) {
  struct Case {
    const char* name;
    bool signIn;
    std::function<void(Native&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"as bound", false, [](Native&) {}, "true"},
      {"sign-in as bound", true, [](Native&) {}, "true"},
      {"not activated", false, [](Native& n) { n.route.binding_digest.clear(); }, "false"},
      {"another session", false, [](Native& n) { n.grant["sessionId"] = std::string(32, 'a'); }, "false"},
      {"another authorization", false, [](Native& n) { n.grant["authorizationGeneration"] = std::string(32, 'a'); },
       "false"},
      {"another host", false, [](Native& n) { n.grant["hostId"] = "other-host"; }, "false"},
      {"another source", false, [](Native& n) { n.grant["source"]["generation"] = std::string(32, 'a'); }, "false"},
      {"a fourth scope", false, [](Native& n) { n.grant["grantedScopes"]["camera"] = false; }, "false"},
      {"no video", false, [](Native& n) { n.grant["grantedScopes"]["video"] = false; }, "false"},
      {"no audio", false, [](Native& n) { n.grant["grantedScopes"]["audio"] = false; }, "false"},
      {"audio in sign-in", true, [](Native& n) { n.grant["grantedScopes"]["audio"] = true; }, "false"},
      {"input not granted", false,
       [](Native& n) {
         n.grant["grantedScopes"]["input"] = false;
         n.grant["inputDevices"] = 0;
       },
       "false"},
      {"input without devices", false, [](Native& n) { n.grant["inputDevices"] = 0; }, "false"},
      {"fewer devices", false, [](Native& n) { n.grant["inputDevices"] = 1; }, "true"},
      {"devices outside the route's", false, [](Native& n) { n.grant["inputDevices"] = 4; }, "false"},
      {"sign-in with mouse only", true, [](Native& n) { n.grant["inputDevices"] = 1; }, "false"},
      {"sign-in with mouse and keyboard", true, [](Native& n) { n.grant["inputDevices"] = 3; }, "true"},
      {"devices beyond 7", false, [](Native& n) { n.grant["inputDevices"] = 8; }, "plain"},
      {"another identity", false, [](Native& n) { n.grant["rtc"]["transport_epoch"] = 2; }, "false"},
      {"other media", false, [](Native& n) { n.media["fps"] = 30; }, "false"},
      {"media refused", false, [](Native& n) { n.media["codec"] = "vp9"; }, "RTC_MEDIA"},
      {"no session id", false, [](Native& n) { n.grant.erase("sessionId"); }, "json"},
      {"video as number", false, [](Native& n) { n.grant["grantedScopes"]["video"] = 1; }, "json"},
  };
  for (const Case& c : cases) {
    Native native(c.signIn);
    c.change(native);
    EXPECT_EQ(native.matches(), c.expected) << c.name;
  }
}

TEST(NativeMatchTest, PastTheDeadlineOnlyAContinuingSessionMatches) {
  for (const bool signIn : {false, true}) {
    platform::ScopedTestClock clock;
    Native native(signIn);
    clock.advance(native.route.deadline - clock.now());
    EXPECT_EQ(native.matches(), signIn ? "false" : "true") << signIn;
  }
}

}  // namespace
}  // namespace zyl::internet::pilot
