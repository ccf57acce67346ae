/*
 * Checks one whole run of a host and a player session joined in one process over the library
 * double: offer, ready, binding, a control request over TLS, an input packet and the close. Each
 * Recorder's hook passes its side's descriptions to the other session, so one offer from the
 * player sets both going. The order matters: the "callback" stream is expected to be refused
 * before the binding, and the live peers are counted only after both sides reported closed.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "smart-client/session/smart_session.hpp"
#include "smart-client/session/tests/session_harness.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "smart-client/streams/tests/support/test_identity.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::Recorder;
using test::SessionHarness;
using zyl::test::smart::IdentityKind;
using zyl::test::smart::sharedIdentity;

// Relays each side's descriptions to the other, as the negotiation would.
void relayDescriptions(Recorder& from, const std::shared_ptr<ZYLSmartSession>& to) {
  // Held weakly, so that a recorder does not keep the other side's session alive.
  from.hook = [to = std::weak_ptr<ZYLSmartSession>(to)](const Json& event) {
    if (event.value("event", "") != "description") return;
    if (const auto session = to.lock()) session->signal(event);
  };
}

TEST(SmartSessionLoopback, TwoSessionsBecomeReadyBindAndRunAControlRequest) {
  SessionHarness harness;
  Recorder hostEvents;
  Recorder playerEvents;
  std::promise<platform::Bytes> inputAtPlayer;
  SessionHarness::Options hostOptions;
  hostOptions.config = test::localConfig("host");
  SessionHarness::Options playerOptions;
  playerOptions.config = test::localConfig("player");
  // A promise takes one value and throws on a second, so only the first packet is kept. The flag
  // sits behind a shared pointer because std::function needs a copyable callable, and the copies
  // made when the options are passed on must share one flag.
  playerOptions.outputs.input = [&, once = std::make_shared<std::once_flag>()](platform::Bytes packet) {
    std::call_once(*once, [&] { inputAtPlayer.set_value(std::move(packet)); });
  };
  const auto host = harness.make(hostEvents, hostOptions);
  const auto player = harness.make(playerEvents, playerOptions);
  relayDescriptions(playerEvents, host);
  relayDescriptions(hostEvents, player);

  player->offer(false);
  ASSERT_TRUE(hostEvents.waitForName("ready"));
  ASSERT_TRUE(playerEvents.waitForName("ready"));
  for (const auto& event : hostEvents.events())
    if (event.at("event") == "ready") {
      EXPECT_EQ(event.at("route"), "direct");
      EXPECT_EQ(event.at("local_dtls_sha256").get<std::string>().size(), 64u);
    }

  // Before the binding only the control stream opens.
  EXPECT_THROW(player->openStream("callback"), ZYLSmartError);
  test::establish(*host, hostEvents);
  test::establish(*player, playerEvents);
  EXPECT_TRUE(host->permitted());
  EXPECT_TRUE(player->permitted());

  const auto playerStream = player->openStream("control");
  for (int i = 0; i < 10'000 && hostEvents.streams().empty(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(hostEvents.streams().empty());
  const auto hostStream = hostEvents.streams().front();

  const auto& hostIdentity = sharedIdentity(IdentityKind::device, 1);
  const auto& playerIdentity = sharedIdentity(IdentityKind::device, 0);
  // Each end gets its own identity and the other's fingerprint, so the two constructor calls
  // mirror each other.
  ZYLSmartTLSChannel server(hostStream, hostIdentity.identity, playerIdentity.fingerprint, true, "player",
                            ZYLSmartFence::make());
  ZYLSmartTLSChannel client(playerStream, playerIdentity.identity, hostIdentity.fingerprint, false, "host",
                            ZYLSmartFence::make());
  // The server runs on its own thread because request() blocks this one until the reply is in.
  // served.get() also rethrows here what the server's side threw.
  auto served = std::async(std::launch::async, [&] {
    server.start();
    const Json request = ZYLSmartControl::line(server, 16'384);
    const std::string reply = platform::writeJsonSorted(Json{{"ok", true}, {"asked", request.at("op")}}) + "\n";
    server.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
    return request;
  });
  const Json reply = ZYLSmartControl::request(Json{{"op", "status"}}, client);
  EXPECT_EQ(served.get(), (Json{{"op", "status"}}));
  EXPECT_EQ(reply, (Json{{"ok", true}, {"asked", "status"}}));
  EXPECT_EQ(server.peerFingerprint(), playerIdentity.fingerprint);

  // Media crosses too.
  const platform::Bytes packet{1, 2, 3, 4};
  EXPECT_TRUE(host->sendInput(packet));
  auto arrived = inputAtPlayer.get_future();
  // The bounded wait comes before get(), which would hang the test if no packet arrived.
  ASSERT_EQ(arrived.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(arrived.get(), packet);

  host->close();
  ASSERT_TRUE(hostEvents.waitForName("closed:rtc_closed"));
  player->close();
  ASSERT_TRUE(playerEvents.waitForName("closed:rtc_closed"));
  EXPECT_EQ(harness.livePeers(), 0u);
}

}  // namespace
}  // namespace zyl::smart
