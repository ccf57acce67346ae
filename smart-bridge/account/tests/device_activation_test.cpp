/*
 * Runs activation against an in-process backend and checks three things: how the call ends, which
 * requests reached the backend, and what was saved in the state files. A test or table row builds
 * its own Installation, so request log, signature counters and state files start out fresh.
 * Clients come from device.client() and use that Installation, which therefore has to outlive
 * them. The early tests call activate_installation directly, while the last two go through
 * SelfService and poll snapshots, because the work there finishes in the background.
 */
#include "smart-bridge/account/device_activation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/this_platform.hpp"
#include "registration_harness.hpp"
#include "smart-bridge/account/self_service.hpp"
#include "smart-bridge/records/tests/outcome.hpp"

namespace zyl::internet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using test::Installation;
using test::outcome;
using zyl::test::backend::RegisterFault;

const std::string kPlatform(platform::kThisPlatform);

// Polls up to 1000 times with 5 ms sleeps, so it gives up after roughly five seconds. The call
// after the loop catches a change that came during the last sleep. The predicate may run many
// times and should only read.
template <typename Predicate>
bool eventually(Predicate done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

TEST(DeviceActivation, ChallengeMustExpireMoreThanTwoAndAtMostSixtyTwoSecondsAhead) {
  struct Case {
    platform::Nanoseconds lead;
    const char* expected;
  };
  // Backend times carry whole seconds, so the clock starts on one.
  const auto second = std::chrono::floor<std::chrono::seconds>(platform::wallNow());
  // Both edges are tested from both sides: 2 s is refused and 3 s accepted, 62 s accepted and 63 s
  // refused.
  for (const Case& c : {Case{2s, "plain"}, Case{3s, "ok"}, Case{62s, "ok"}, Case{63s, "plain"}}) {
    // Declared before the Installation, so it is destroyed after it and the whole case runs under
    // the test clock.
    const platform::ScopedTestClock clock(std::chrono::hours(1), second);
    Installation device;
    // The cast to microseconds loses nothing, since the leads are whole seconds.
    device.backend.set_challenge_expiry([lead = c.lead](platform::WallTime now) {
      return now + std::chrono::duration_cast<std::chrono::microseconds>(lead);
    });
    const auto host = device.client(device.host);
    const auto player = device.client(device.player);
    EXPECT_EQ(outcome([&] { activate_installation({host, player}, "Workstation", kPlatform, {}); }), c.expected)
        << c.lead.count();
    // A challenge with a bad expiry has to end the activation before registering, so the expected
    // count is 0 there and 1 for an accepted lead.
    EXPECT_EQ(device.backend.count("/v1/devices/register"), std::string(c.expected) == "ok" ? 1u : 0u);
  }
}

TEST(DeviceActivation, RefusedRepliesStoreNothing) {
  struct Case {
    const char* name;
    // Applied to the backend before the clients are made, so the first activation already meets
    // the fault.
    std::function<void(Installation&)> bend;
    const char* expected;
    // True where the register reply is at fault, because the request before it already carried
    // signatures. False where the challenge is refused or altered, as nothing may be signed then.
    bool signed_anything;
  };
  const Case cases[] = {
      {"three devices for two roles",
       [](Installation& d) { d.backend.set_register_fault(RegisterFault::extra_device); }, "authentication", true},
      {"two host devices", [](Installation& d) { d.backend.set_register_fault(RegisterFault::two_of_a_kind); },
       "authentication", true},
      {"upper-case id", [](Installation& d) { d.backend.set_register_fault(RegisterFault::upper_case_id); },
       "authentication", true},
      {"session grant", [](Installation& d) { d.backend.set_register_fault(RegisterFault::session_grant); },
       "authentication", true},
      {"no devices listed",
       [](Installation& d) {
         // This body has the host_session_grant of false that a good reply also has, but no
         // devices, so the missing list is what gets tested.
         d.backend.fail_next({"POST", "/v1/devices/register", 0, "", 0, {}, Json{{"host_session_grant", false}}});
       },
       "authentication", true},
      {"text with a trailing LF",
       [](Installation& d) { d.backend.bend_challenge([](std::string text) { return text + "\n"; }); },
       "authentication", false},
      {"challenge refused",
       [](Installation& d) { d.backend.fail_next({"POST", "/v1/devices/registration-challenges", 429, "SLOW_DOWN", 5}); },
       "error with fields", false},
  };
  for (const Case& c : cases) {
    Installation device;
    c.bend(device);
    const auto host = device.client(device.host);
    const auto player = device.client(device.player);
    EXPECT_EQ(outcome([&] { activate_installation({host, player}, "Workstation", kPlatform, {}); }), c.expected)
        << c.name;
    // Both files are checked in each case, so a refusal that still saved one of the two roles
    // would show up.
    EXPECT_FALSE(fs::exists(device.host.state_path)) << c.name;
    EXPECT_FALSE(fs::exists(device.player.state_path)) << c.name;
    // The counters are added up because a signature by either key counts as signing.
    EXPECT_EQ(device.host.signatures + device.player.signatures > 0, c.signed_anything) << c.name;
  }
}

TEST(DeviceActivation, NeedsOneOrTwoAccountsAndAStopEndsIt) {
  Installation device;
  const auto host = device.client(device.host);
  const auto player = device.client(device.player);
  EXPECT_EQ(outcome([&] { activate_installation({}, "Workstation", kPlatform, {}); }), "plain");
  // The host is passed twice just to reach three accounts.
  EXPECT_EQ(outcome([&] { activate_installation({host, player, host}, "Workstation", kPlatform, {}); }), "plain");
  std::stop_source stopped;
  // Stopped before the call begins, so this covers a token that is already set, not a stop halfway
  // through.
  stopped.request_stop();
  EXPECT_EQ(outcome([&] { activate_installation({host, player}, "Workstation", kPlatform, stopped.get_token()); }),
            "plain");
  // One log serves all three calls above. The harness's http() also throws on a stopped token
  // before it reaches the backend, so for the last call this shows that nothing arrived, not which
  // layer ended it.
  EXPECT_TRUE(device.backend.requests().empty());
}

TEST(DeviceActivation, RegistersTheHostAloneOrThePlayerAlone) {
  Installation device;
  const auto player = device.client(device.player);
  const Json reply = activate_installation({player}, "Laptop", kPlatform, {});
  // Has to be an ASSERT, as the next lines index the first device.
  ASSERT_EQ(reply.at("devices").size(), 1u);
  EXPECT_EQ(reply["devices"][0]["kind"], "player");
  // The id saved on disk must be the one the backend handed out, not one made up locally.
  EXPECT_EQ(device.state_of(device.player).at("device_id"), reply["devices"][0]["id"]);
  for (const auto& request : device.backend.requests()) {
    if (request.path == "/v1/devices/register") {
      EXPECT_EQ(request.body.at("signatures").size(), 1u);
    }
  }
}

// Both accounts, real keys, through the shared worker: the stand-in checks
// both signatures, and each account can then sign in and observe.
TEST(DeviceActivation, ActivatesBothAccountsEndToEnd) {
  Installation device;
  const auto host = device.client(device.host);
  const auto player = device.client(device.player);
  SelfService service(host, player);
  const Json reply = service_result(service, service.activate("Workstation", kPlatform));
  ASSERT_EQ(reply.at("devices").size(), 2u);
  EXPECT_EQ(reply.at("host_session_grant"), false);
  // A lower bound of one signature per account; the later check for 4 adds one sign-in for each.
  EXPECT_GE(device.backend.verified_signatures(), 2);
  EXPECT_EQ(device.state_of(device.host).at("role"), "host");
  EXPECT_EQ(device.state_of(device.player).at("role"), "player");

  service.watch(true, true);
  ASSERT_TRUE(eventually([&] { return host->snapshot().status == 2 && player->snapshot().status == 2; }));
  ASSERT_TRUE(eventually([&] { return device.backend.count("/v1/observe") >= 2; }));
  EXPECT_EQ(host->snapshot().device_id, device.state_of(device.host).at("device_id"));
  EXPECT_EQ(player->snapshot().device_id, device.state_of(device.player).at("device_id"));
  // Both sign-ins verified too.
  EXPECT_GE(device.backend.verified_signatures(), 4);
  // The host was new, so its availability went on after the stores.
  ASSERT_TRUE(eventually([&] { return host->snapshot().enabled; }));
  const auto requests = device.backend.requests();
  // Both indexes keep the last match. If no availability request was logged, switched stays 0, and
  // 0 is never greater than an unsigned index, so the final check fails as it should. With
  // register at 1 and the switch at 6, it passes.
  std::size_t registered = 0;
  std::size_t switched = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].path == "/v1/devices/register") registered = i;
    if (requests[i].path == "/v1/devices/me/internet-availability") switched = i;
  }
  EXPECT_GT(switched, registered);
}

TEST(DeviceActivation, AnActivatedHostKeepsItsAvailability) {
  Installation device;
  const auto host = device.client(device.host);
  const auto player = device.client(device.player);
  SelfService service(host, player);
  service_result(service, service.activate("Workstation", kPlatform));
  // Waits until the switch-on that follows a first activation has landed; otherwise it could
  // arrive after the manual switch-off below and undo it.
  ASSERT_TRUE(eventually([&] { return host->snapshot().enabled; }));
  host->availability(false);
  // Disabled alone is not enough: with nothing pending and the client not busy, the count taken
  // next is a steady baseline.
  ASSERT_TRUE(eventually([&] {
    const Snapshot snapshot = host->snapshot();
    return !snapshot.enabled && !snapshot.availability_pending && !snapshot.busy;
  }));
  const std::size_t switches = device.backend.count("/v1/devices/me/internet-availability");

  // Registering the same keys again names the same devices.
  service_result(service, service.activate("Workstation", kPlatform));
  // A request that must not come cannot be polled for, so a fixed wait gives a late one time to
  // show up in the count.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(device.backend.count("/v1/devices/me/internet-availability"), switches);
  EXPECT_FALSE(host->snapshot().enabled);
}

}  // namespace
}  // namespace zyl::internet
