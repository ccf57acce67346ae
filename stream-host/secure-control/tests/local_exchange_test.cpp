// The host starts a local access exchange toward a player: a real player
// side (ZYLLocalAccess over a player store) answers behind a loopback TLS
// peer of its own identity.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_exchange.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/tests/local_test_support.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::hex32;
using test::key64;

class LocalExchange : public testing::Test {
 protected:
  void SetUp() override { access.install({.available = [] { return 7; }}); }

  // The player's side: reads envelope lines, records them, runs
  // `beforeReply` and answers each with the handler's reply, changed by
  // `alter` when given.
  test::OneConnectionServer::Serve player(std::function<void()> beforeReply = {},
                                          std::function<void(Json&)> alter = {}) {
    return [this, beforeReply, alter](ZYLTLSConnection& connection) {
      for (;;) {
        const Json envelope = platform::parseJson(test::textOf(connection.readLine(ZYLLocalAccess::kEnvelopeLimit, 10s)));
        received.push_back(envelope);
        if (beforeReply) beforeReply();
        Json reply = access.handle(envelope, connection.peerFingerprint().value(), "127.0.0.1");
        if (alter) alter(reply);
        connection.send(test::bytesOf(platform::writeJsonSorted(reply) + "\n"), 5s);
      }
    };
  }

  // The host's "inspect" as a caller builds it, without "targetKey".
  static Json inspect() {
    Json envelope = ZYLLocalAccess::envelope("inspect", hex32('1'), hex32('2'), "host-1", "host", "", key64('0'));
    envelope.erase("targetKey");
    return envelope;
  }

  const ZYLDeviceIdentity& host = test::loadedHostIdentity();
  const test::HostIdentity playerIdentity;
  const test::TempFolder folder;
  ZYLLocalAccess access{
      std::make_shared<ZYLLocalStore>("player-1", playerIdentity.fingerprint(), "player", folder.path() / "Desktop")};
  smart::ZYLSmartFence fence;
  std::vector<Json> received;  // by the player, in order
};

TEST_F(LocalExchange, InspectsThePlayerWithItsRealKey) {
  const struct {
    const char* name;
    std::optional<std::string> pin;
    std::optional<std::string> targetKey;  // already in the caller's envelope
  } cases[] = {
      {"any key", std::nullopt, std::nullopt},
      {"pinned", playerIdentity.fingerprint(), std::nullopt},
      {"a stale targetKey is replaced", std::nullopt, key64('c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received.clear();
    Json envelope = inspect();
    if (c.targetKey) envelope["targetKey"] = *c.targetKey;
    test::OneConnectionServer server(playerIdentity, player());
    const Json reply = ZYLLocalExchange("127.0.0.1", server.port(), envelope, c.pin, fence);
    server.finish();
    EXPECT_EQ(reply["state"], "ready");
    EXPECT_EQ(reply["initiatorKey"], host.publicKeyHash());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["targetKey"], playerIdentity.fingerprint());
  }
}

TEST_F(LocalExchange, AnotherKeyThanThePinIsRefusedBeforeAnythingIsSent) {
  test::OneConnectionServer server(playerIdentity, player());
  try {
    ZYLLocalExchange("127.0.0.1", server.port(), inspect(), key64('f'), fence);
    ADD_FAILURE() << "no failure";
  } catch (const ZYLSecureControlError& error) {
    EXPECT_EQ(error, ZYLSecureControlError::identityChanged());
  }
  server.finish();
  EXPECT_TRUE(server.connected());
  EXPECT_TRUE(received.empty());
}

TEST_F(LocalExchange, AReplyLineOfTheLimitIsRefused) {
  test::OneConnectionServer server(playerIdentity, [](ZYLTLSConnection& connection) {
    connection.readLine(16'384, 10s);
    connection.send(test::bytesOf(std::string(16'384, 'x') + "\n"), 5s);
    connection.readLine(1, 10s);  // until the host closes
  });
  EXPECT_EQ(test::failureOf([&] { ZYLLocalExchange("127.0.0.1", server.port(), inspect(), std::nullopt, fence); }),
            "invalid_response");
}

TEST_F(LocalExchange, AFenceClosedWhileTheReplyTravelsEndsTheRequest) {
  test::OneConnectionServer server(playerIdentity, player([this] { fence.close(); }));
  EXPECT_EQ(test::failureOf([&] { ZYLLocalExchange("127.0.0.1", server.port(), inspect(), std::nullopt, fence); }),
            "request_ended");
  server.finish();
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(LocalExchange, AReplyToAnotherRequestIsRefusedByTheReplyCheck) {
  test::OneConnectionServer server(playerIdentity, player({}, [](Json& reply) { reply["requestId"] = hex32('9'); }));
  EXPECT_THROW(ZYLLocalExchange("127.0.0.1", server.port(), inspect(), std::nullopt, fence), smart::ZYLSmartError);
}

TEST_F(LocalExchange, EndsWithoutDiallingWhenThereIsNoRouteOrTheFenceIsClosed) {
  const struct {
    const char* address;
    bool fenceOpen;
  } cases[] = {{"localhost", true}, {"::1", true}, {"127.1", true}, {"127.0.0.1", false}};
  test::LoopbackAcceptor acceptor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    smart::ZYLSmartFence fence;
    if (!c.fenceOpen) fence.close();
    EXPECT_EQ(test::failureOf([&] { ZYLLocalExchange(c.address, acceptor.port(), inspect(), std::nullopt, fence); }),
              "request_ended");
    EXPECT_FALSE(acceptor.accept(100ms));
  }
}

TEST(LocalIPv4Address, OnlyForDottedIPv4Peers) {
  const struct {
    const char* peer;
    std::optional<std::string> local;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"localhost", std::nullopt},
      {"::1", std::nullopt},
      {"::ffff:127.0.0.1", std::nullopt},
      {"127.1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer);
    EXPECT_EQ(localIPv4Address(c.peer), c.local);
  }
  EXPECT_EQ(localIPv4Address(std::string_view("127.0.0.1\0.5", 12)), std::nullopt);
}

}  // namespace
}  // namespace zyl::host
