#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "smart-client/internet/tests/broker_pair.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::BrokerPair;
using test::eventually;
using test::Json;
using test::Recorder;
namespace backend = zyl::test::backend;

// Host and player internet sessions over real engine attempts of one access
// request, their negotiation relayed by the signaling double's room and
// their peers paired by the WebRTC double.
TEST(SmartInternetFlow, BothSidesNegotiateThroughSignalingBindAndEstablish) {
  BrokerPair pair;
  pair.readyToConnect();
  test::InternetHarness harness;

  const std::string id = pair.player->call({{"op", "connect"}, {"peer", pair.hostJson}, {"extras", 4}});
  std::vector<Json> hostEvents;
  ASSERT_TRUE(pair.drainUntil(*pair.host, hostEvents,
                              [&] { return BrokerPair::findEvent(hostEvents, id, "started") != nullptr; }));
  const auto hostAttempt = pair.host->attempt(id);
  const auto playerAttempt = pair.player->attempt(id);

  Recorder hostRecorder;
  Recorder playerRecorder;
  const auto host = ZYLSmartInternetSession::create(hostAttempt, ZYLSmartOutputs{}, nullptr,
                                                    hostRecorder.eventHandler(), hostRecorder.streamHandler());
  void* hostSignal = harness.lastSignal();
  const auto player = ZYLSmartInternetSession::create(playerAttempt, ZYLSmartOutputs{}, nullptr,
                                                      playerRecorder.eventHandler(), playerRecorder.streamHandler());
  void* playerSignal = harness.lastSignal();

  // Joined, the player offers; offer, answer and candidates cross the room.
  ASSERT_TRUE(hostRecorder.waitForName("ready"));
  ASSERT_TRUE(playerRecorder.waitForName("ready"));
  const auto sentTypes = [&](void* signal) {
    std::vector<std::string> types;
    for (const auto& call : harness.signalingCalls(signal))
      if (call.starts_with("send ")) types.push_back(platform::parseJson(call.substr(5)).at("type"));
    return types;
  };
  EXPECT_EQ(sentTypes(playerSignal), std::vector<std::string>{"offer"});
  EXPECT_EQ(sentTypes(hostSignal), std::vector<std::string>{"answer"});
  const Json hostRoute = harness.route(hostSignal);
  EXPECT_EQ(hostRoute.at("access_request_id"), id);
  EXPECT_EQ(hostRoute.at("self").at("device_id"), pair.hostId);
  EXPECT_EQ(hostRoute.at("peer").at("device_id"), pair.playerId);

  // "ready" reached both attempts: their identities agree.
  const Json hostRtc = hostAttempt->call({{"op", "snapshot"}}).at("rtc");
  EXPECT_EQ(playerAttempt->call({{"op", "snapshot"}}).at("rtc"), hostRtc);
  EXPECT_EQ(hostAttempt->call({{"op", "snapshot"}}).at("ready"), true);

  // The host commits the binding; the player activates the descriptor.
  const Json media = backend::GrantDocuments(platform::wallNow()).binding().at("media");
  Json binding = hostAttempt->call(
      {{"op", "attest"}, {"grant", backend::GrantDocuments::desktop_grant(hostRtc)}, {"media", media}, {"descriptor", nullptr}});
  binding.update(pair.bindingIdentity(id));
  EXPECT_EQ(pair.host->call({{"op", "commit"}, {"access", id}, {"binding", binding}}), Json::object());
  std::vector<Json> playerEvents;
  ASSERT_TRUE(pair.drainUntil(*pair.player, playerEvents,
                              [&] { return BrokerPair::findEvent(playerEvents, id, "binding_offer") != nullptr; }));
  const Json descriptor = BrokerPair::findEvent(playerEvents, id, "binding_offer")->at("event").at("descriptor");
  EXPECT_EQ(descriptor.at("binding"), binding);
  playerAttempt->call(
      {{"op", "attest"}, {"grant", backend::GrantDocuments::desktop_grant(hostRtc)}, {"media", media}, {"descriptor", descriptor}});
  playerAttempt->call({{"op", "activate"}, {"descriptor", descriptor}});
  ASSERT_TRUE(pair.drainUntil(*pair.host, hostEvents,
                              [&] { return BrokerPair::findEvent(hostEvents, id, "active") != nullptr; }));
  ASSERT_TRUE(pair.drainUntil(*pair.player, playerEvents,
                              [&] { return BrokerPair::findEvent(playerEvents, id, "active") != nullptr; }));
  const std::string grantPath = "/v1/access-requests/" + id + "/grant";
  const auto requests = pair.backend.requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
    return request.path == grantPath && request.body == binding;
  }));

  // Each side binds its session to the transcript its broker reported.
  host->activate(BrokerPair::findEvent(hostEvents, id, "active")->at("event").at("transcript"));
  player->activate(BrokerPair::findEvent(playerEvents, id, "active")->at("event").at("transcript"));
  ASSERT_TRUE(hostRecorder.waitForName("media_ready"));
  ASSERT_TRUE(playerRecorder.waitForName("media_ready"));
  EXPECT_TRUE(eventually([&] {
    return hostAttempt->call({{"op", "snapshot"}}).at("established") == true &&
           playerAttempt->call({{"op", "snapshot"}}).at("established") == true;
  }));
  EXPECT_TRUE(host->runtime()->established());
  EXPECT_TRUE(player->runtime()->established());
  EXPECT_TRUE(hostAttempt->permitted());

  player->close();
  host->close();
  EXPECT_FALSE(hostAttempt->permitted());
  EXPECT_TRUE(eventually([&] { return harness.liveSignals() == 0 && harness.livePeers() == 0; }));
}

}  // namespace
}  // namespace zyl::smart
