// A player talks to the host's local access handler over real mutual TLS:
// the player pins the host's key, the host answers for the key the player's
// certificate carries.
#include <future>

#include <gtest/gtest.h>

#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/tests/local_test_support.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// Answers envelope lines until the connection ends: the reply envelope, or
// {"error": word} when the handler refuses.
void serve(ZYLTLSConnection& connection, ZYLLocalAccess& access) {
  const std::string key = connection.peerFingerprint().value();
  for (;;) {
    platform::Bytes line;
    try {
      line = connection.readLine(ZYLLocalAccess::kEnvelopeLimit + 1, 10s);
    } catch (const std::exception&) {
      return;
    }
    Json answer;
    try {
      answer = access.handle(platform::parseJson(test::textOf(line)), key, "127.0.0.1");
    } catch (const std::exception& error) {
      answer = Json{{"error", error.what()}};
    }
    connection.send(test::bytesOf(answer.dump() + "\n"), 5s);
  }
}

TEST(LocalAccessOverTLS, APlayerPairsWithTheHost) {
  const test::HostIdentity playerIdentity;
  const test::HostIdentity hostIdentity;
  const test::TempFolder folder;
  const auto hostStore =
      std::make_shared<ZYLLocalStore>("host-1", hostIdentity.fingerprint(), "host", folder.path() / "Desktop");
  ZYLLocalAccess access(hostStore);
  access.install({.available = [] { return 7; }});

  auto pair = test::connectPair(playerIdentity, hostIdentity, hostIdentity.fingerprint());
  auto serving = std::async(std::launch::async, [&] { serve(*pair.server, access); });
  const auto exchange = [&](const Json& envelope) {
    pair.client->send(test::bytesOf(envelope.dump() + "\n"), 5s);
    return platform::parseJson(test::textOf(pair.client->readLine(ZYLLocalAccess::kEnvelopeLimit, 10s)));
  };
  const auto toHost = [&](const std::string& command, const std::string& targetId) {
    return ZYLLocalAccess::envelope(command, test::hex32('1'), test::hex32('2'), "player-1", "player", targetId,
                                    hostIdentity.fingerprint());
  };

  const Json ready = exchange(toHost("inspect", ""));
  EXPECT_EQ(ready["state"], "ready");
  EXPECT_EQ(ready["initiatorKey"], playerIdentity.fingerprint());
  EXPECT_EQ(ready["targetId"], "host-1");

  Json request = toHost("requestPairing", "host-1");
  request.update({{"label", "Ruang tamu"}, {"platform", "linux"}, {"inputDevices", ZYLLocalInputFlags::json(3)}});
  EXPECT_EQ(exchange(request)["state"], "pending");
  access.decide(test::hex32('1'), true, 3);
  const Json accepted = exchange(toHost("pairingStatus", "host-1"));
  ASSERT_EQ(accepted["state"], "accepted");
  const ZYLLocalRecord record = ZYLLocalRecord::parse(accepted["record"]);
  EXPECT_EQ(record.key, playerIdentity.fingerprint());
  EXPECT_EQ(record.address, "127.0.0.1");
  EXPECT_EQ(hostStore->find(playerIdentity.fingerprint()), record);

  // The player keeps its side of the pairing from the same reply.
  ZYLLocalStore playerStore("player-1", playerIdentity.fingerprint(), "player", folder.path() / "Desktop");
  const ZYLLocalRecord ofHost = playerStore.remember(record, "host-1", hostIdentity.fingerprint(), "Studio",
                                                     "127.0.0.1", "linux", playerStore.binding("host-1"));
  EXPECT_EQ(ofHost.pairId, record.pairId);
  EXPECT_EQ(ofHost.remoteRevision, record.revision);
  EXPECT_EQ(ofHost.inputDevices, 3);

  // Addressed to another host, the envelope is refused with its word.
  Json elsewhere = toHost("pairingStatus", "host-1");
  elsewhere["targetKey"] = test::key64('f');
  EXPECT_EQ(exchange(elsewhere), (Json{{"error", "identity_changed"}}));

  pair.client->cancel();
  serving.get();
}

}  // namespace
}  // namespace zyl::host
