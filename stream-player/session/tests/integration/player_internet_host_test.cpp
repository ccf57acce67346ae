// Internet desktop sessions against the real host service in another
// process, this test playing the player's coordinator by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/session/tests/integration/internet_host_fixture.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;

// The same name goes into the player's account at activation and into the internet request, so the
// backend and the session know one installation by one id.
constexpr const char* kPlayerNativeID = "player-native";


// Nothing but coordinate() carries the broker's events into the sessions, so a test that waits for
// session progress must call it on each turn of the pump. What comes back lands in changes,
// endings, readies and refusals, which the waits test. The order is activate(), listedHost(),
// startRelay(), firstFrame(): the host's device id is known once inNamespace runs the body, the
// player's after activation, and both the pairing and the relay's room are written from these ids.
class PlayerInternetRealHostInNetns : public test::InternetHostFixture {
 protected:
  // Hides the base's one-argument form. The broker comes second because the base call is what
  // creates playerAccount.
  void activate() {
    InternetHostFixture::activate(kPlayerNativeID);
    broker = smart::ZYLSmartBroker::create(playerAccount, 0x10A);
  }

  // The player's account as the sessions read it: connected, refreshed
  // now, listing `peer`.
  static std::shared_ptr<InternetClient> accountOf(const InternetDevice& peer) {
    // Each call makes a new client and stamps it with the present uptime, so the check time
    // belongs to the request being started.
    auto made = InternetClient::create(InternetRole::player, platform::UserDefaults("player-internet-host-test"), {},
                                       false);
    made->publishStatusForTest(InternetStatus::connected);
    made->setCheckedForTest(platform::uptimeSeconds());
    made->publishDevicesForTest({peer});
    return made;
  }

  // Plays the player's coordinator: hands what the broker reported for
  // `access` to the sessions, as the app's coordinator does.
  void coordinate(const InternetDevice& peer) {
    // Reads the host's lines until none comes within 5 ms. Parsing does not throw here: a line
    // that is not JSON gives a discarded value, which is no object and is dropped.
    while (const auto line = host->readLine(5ms)) {
      const Json event = Json::parse(*line, nullptr, false);
      if (event.is_object()) events.push_back(event);
    }
    const Json entries = broker->call({{"op", "events"}});
    for (const Json& entry : entries) {
      // The broker's events carry the access they belong to; those of another access are passed
      // over.
      if (entry.value("access", "") != access) continue;
      const Json& event = entry.at("event");
      const std::string name = event.value("event", "");
      // Noted before it is handled, so progress() also names an event whose handling threw.
      brokerEvents.push_back(name);
      try {
        // This event creates the session, so sessions->context(key) is null until it has been
        // handled.
        if (name == "started") {
          sessions->requestInternet(peer, broker->attempt(access), broker, accountOf(peer),
                                    std::make_shared<core::ZYLDeviceIdentity>(PlayerPeerConnection::kPlayerNamespace),
                                    core::ZYLTrustStore::create(std::string(PlayerPeerConnection::kPlayerNamespace)),
                                    kPlayerNativeID, PlayerStreamingPreferences{}, kInputs, std::nullopt);
        } else if (name == "binding_offer") {
          // The offer is a coroutine that may finish after this loop has moved on. Keeping it in
          // offers holds it until releasePlayer(), and noted() turns its exception into a refusal,
          // which the catch below would not see if it came later.
          offers.push_back(noted(sessions->offerInternet(access, event.at("descriptor")), name, refusals));
        } else if (name == "active") {
          sessions->bindInternet(access, event.at("transcript"));
        } else if (name == "closed") {
          sessions->internetEnded(access);
        }
      } catch (const std::exception& error) {
        refusals.push_back(name + ": " + error.what());
      }
    }
  }

  // Connects to the listed host and runs the session to its first decoded
  // picture, its user approving the request.
  Record firstFrame(const Json& listed) {
    const InternetDevice peer = InternetDevice::decode(listed);
    EXPECT_TRUE(eventually([&] { return broker->call({{"op", "supported"}}) == true; }))
        << "the player's broker never became supported";
    // The manager must exist before the first coordinate(), which calls it without a null check.
    sessions = test::realSessions(28016, changes, endings, readies);
    // coordinate() filters by this id, so it has to be set before events are read.
    access = broker->call({{"op", "connect"}, {"peer", listed}, {"extras", 4}}).get<std::string>();
    key = "internet:" + peer.id;
    // An ending or a refusal also finishes the waits below, so a failure is reported at once
    // instead of after the time limit. A wait that returns true therefore does not prove success,
    // and the checks after it decide.
    const auto going = [&] { return endings.empty() && refusals.empty(); };
    EXPECT_TRUE(pump([&] {
      coordinate(peer);
      return sessions->context(key) != nullptr || !going();
    })) << "the access request never started";
    if (sessions->context(key) == nullptr) {
      ADD_FAILURE() << "no session; " << progress();
      return nullptr;
    }
    // The host's user approves the request the preflight submitted.
    const Json asked = awaitEvent("desktopRequest");
    // The default of -1 can never equal kInputs, which is 3, so an event without the field fails
    // here too.
    EXPECT_EQ(asked.value("inputs", -1), kInputs) << "no desktop request reached the host; " << progress();
    if (asked.empty()) return nullptr;
    host->write("approve\n");
    // The broker's binding offer and activation still have to reach the sessions, so this wait
    // goes on coordinating.
    const bool shown = pump([&] {
      coordinate(peer);
      return !readies.empty() || !going();
    }, 60s);
    EXPECT_TRUE(shown) << "no picture within 60 s; " << progress();
    EXPECT_TRUE(endings.empty()) << "the session ended " << testing::PrintToString(endings);
    EXPECT_TRUE(refusals.empty()) << testing::PrintToString(refusals);
    if (readies.empty()) return nullptr;
    return sessions->context(key);
  }

  // The task and the name are taken by value because they must live in the coroutine's frame; the
  // caller's name is gone at the next event. The failure list is a reference and must outlive the
  // task.
  static platform::MainTask<> noted(platform::MainTask<> task, std::string name, std::vector<std::string>& failures) {
    try {
      co_await task;
    } catch (const std::exception& error) {
      failures.push_back(name + ": " + error.what());
    }
  }

  // Where the session got to, for a failure's message.
  std::string progress() {
    return "player's broker: " + testing::PrintToString(brokerEvents) + ", " + hostProgress() +
           ", statuses: " + testing::PrintToString(changes) + ", refused: " + testing::PrintToString(refusals);
  }

  // The base calls this before it drops the accounts and waits up to 10 s for them to expire;
  // anything here still holding one would use up that wait.
  void releasePlayer() override {
    offers.clear();
    broker.reset();
  }

  std::shared_ptr<smart::ZYLSmartBroker> broker;
  std::string access;
  std::string key;
  std::vector<std::string> brokerEvents;
  std::vector<std::string> refusals;
  // Declared after refusals, so it is destroyed first and no held task outlives the list it writes
  // to.
  std::vector<platform::MainTask<>> offers;
  std::vector<std::string> changes;
  std::vector<std::pair<std::string, std::string>> endings;
  std::vector<std::string> readies;
};

// Only the backend's listing is looked at, so neither the relay nor a session is started.
TEST_F(PlayerInternetRealHostInNetns, TheHostsRouteListsItsOwnIdentityToAPairedPlayer) {
  inNamespace({}, [&] {
    // The host registered its device under the key its TLS identity pins.
    const auto device = standIn->device(hostDevice);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->fingerprint, ready.at("hostKey"));
    activate();
    const Json host = listedHost();
    ASSERT_FALSE(host.is_null()) << "the player never listed the host";
    EXPECT_EQ(host.at("fingerprint"), ready.at("hostKey"));
    EXPECT_EQ(host.at("native_capabilities").value("native_id", ""), ready.at("hostId"));
  });
}

TEST_F(PlayerInternetRealHostInNetns, AnApprovedSessionShowsPicturesTakesInputAndAStopEndsTheAccess) {
  const auto log = folder.path() / "input.jsonl";
  inNamespace({"--input-log", log.string()}, [&] {
    activate();
    const Json listed = listedHost();
    ASSERT_FALSE(listed.is_null()) << "the player never listed the host";
    // The relay's room names both devices, so this has to follow activation.
    startRelay();
    const Record record = firstFrame(listed);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(readies, std::vector<std::string>{ready.at("source").value("name", "Display")});
    EXPECT_GE(framesShown(record, 5, 10s), 5U) << "pictures stopped after the first";

    // Input goes over the session's "extension" stream.
    const auto extensions = capturedOverSession(record);
    ASSERT_NE(extensions, nullptr);
    typesQWE(*extensions, log);
    // A fatal assertion inside a helper returns from the helper only, so the test has to stop
    // itself.
    if (HasFatalFailure()) return;

    // The stop ends the session on the host's word and the access at the broker.
    const InternetDevice peer = InternetDevice::decode(listed);
    sessions->stop(key);
    ASSERT_TRUE(pump([&] {
      coordinate(peer);
      return !endings.empty();
    })) << "the stop was never confirmed; " << progress();
    EXPECT_EQ(endings, (std::vector<std::pair<std::string, std::string>>{{key, "stopped"}}));
    EXPECT_EQ(sessions->context(key), nullptr);
    // The access ends at the backend separately from the session, so events are still handed on
    // after the context is gone.
    EXPECT_TRUE(pump([&] {
      coordinate(peer);
      const auto request = standIn->access_request(access);
      return request && request->state == "ended";
    })) << "the access request did not end at the broker";
    EXPECT_TRUE(refusals.empty()) << testing::PrintToString(refusals);
  });
}

}  // namespace
}  // namespace zyl::player
