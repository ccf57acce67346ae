// Players' "desktop" envelopes over mutual TLS on the control port: the
// stream intent the host user allowed gates the request before it reaches
// the broker, and every refusal ends the exchange without a reply line.
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host::host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;

class HostServiceLocal : public HostServiceFixture {
 protected:
  void SetUp() override {
    auto settings = options();
    settings.system.geometry = [this](std::uint32_t display) {
      auto geometry = lease_test::record().geometry;
      geometry.display = display;
      geometry.dpi += dpiShift.load();
      return geometry;
    };
    service = HostService::create(std::move(settings));
    service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
    store = std::make_unique<ZYLLocalStore>(service->hostID(), host.fingerprint(), "host", storeRoot());
    record = store->accept(ZYLLocalRecord::parse(Json{{"version", 3},
                                                      {"id", "player-1"},
                                                      {"key", player.fingerprint()},
                                                      {"name", "Ruang tamu"},
                                                      {"address", "127.0.0.1"},
                                                      {"platform", "linux"},
                                                      {"peerRole", "player"},
                                                      {"localRole", "host"},
                                                      {"pairId", std::string(32, '1')},
                                                      {"revision", std::string(32, '2')},
                                                      {"inputDevices", ZYLLocalInputFlags::json(3)},
                                                      {"autoJoin", false},
                                                      {"revoked", false},
                                                      {"remoteRevision", ""},
                                                      {"availableInputs", ZYLLocalInputFlags::json(7)},
                                                      {"epoch", store->epoch()}}),
                           store->binding("player-1"));
  }

  Json session(const std::string& client) const {
    Json document = wire::envelope("requestSession", "player-1");
    document["receiverName"] = "Laptop";
    document["clientRequestId"] = client;
    document["sourceId"] = "default";
    document["sourceGeneration"] = lease_test::record().geometry.generation();
    document["scopes"] = Json{{"video", true}, {"audio", true}, {"input", true}};
    return document;
  }

  // Sends one "desktop" envelope; the reply line, or none when the host
  // ended the exchange.
  std::optional<Json> send(const Json& payload, const std::string& intent, int inputs) {
    const std::string n = std::to_string(++requests % 10);
    Json envelope = ZYLLocalAccess::envelope("desktop", std::string(31, '1') + n, std::string(31, '2') + n, "player-1", "player",
                                             service->hostID(), host.fingerprint());
    envelope.update({{"pairId", record.pairId},
                     {"revision", record.revision},
                     {"payload", payload},
                     {"inputDevices", ZYLLocalInputFlags::json(inputs)},
                     {"streamIntent", intent}});
    ZYLTLSConnection connection("127.0.0.1", *service->controlPort(), player.parameters(host.fingerprint()));
    connection.start(10s);
    connection.send(test::bytesOf(envelope.dump() + "\n"), 10s);
    try {
      const auto line = test::textOf(connection.readLine(65536, 10s));
      if (line.empty()) return std::nullopt;
      return Json::parse(line);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  std::vector<std::string> clients() {
    std::vector<std::string> ids;
    for (const auto& lease : service->desktop()->snapshots(false)) ids.push_back(lease.clientID);
    return ids;
  }

  void allow(const std::string& intent) {
    service->registerLocalIntent(intent, record, service->currentDesktopSource(), platform::uptimeSeconds() + 60, 3);
  }

  test::HostIdentity player;
  std::unique_ptr<ZYLLocalStore> store;
  ZYLLocalRecord record;
  std::atomic<int> dpiShift = 0;
  int requests = 0;
};

TEST_F(HostServiceLocal, ARequestMatchingItsIntentReachesTheBrokerAndBindsTheIntent) {
  const std::string intent(32, 'e');
  const std::string client(32, 'c');
  allow(intent);
  const auto reply = send(session(client), intent, 3);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("state"), "authorized");
  EXPECT_EQ(reply->at("payload").value("clientRequestId", ""), client);
  EXPECT_EQ(clients(), std::vector<std::string>{client});
  EXPECT_EQ(service->localIntent(intent)->client, client);
}

TEST_F(HostServiceLocal, WithoutAnIntentTheRequestGoesStraightToTheBroker) {
  const std::string client(32, 'c');
  const auto reply = send(session(client), "", 3);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("payload").value("clientRequestId", ""), client);
  EXPECT_EQ(clients(), std::vector<std::string>{client});
}

TEST_F(HostServiceLocal, RefusedIntentsEndTheExchangeAndNeverReachTheBroker) {
  struct Case {
    const char* name;
    std::string intent;
    int inputs;
    int dpiShift;
  };
  const Case cases[] = {
      {"unknown intent", std::string(32, 'f'), 3, 0},
      {"other inputs", std::string(32, 'e'), 1, 0},
      {"display changed since", std::string(32, 'e'), 3, 48},
  };
  allow(std::string(32, 'e'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dpiShift = c.dpiShift;
    EXPECT_EQ(send(session(std::string(32, 'c')), c.intent, c.inputs), std::nullopt);
    EXPECT_TRUE(clients().empty());
    EXPECT_EQ(service->localIntent(std::string(32, 'e'))->client, std::nullopt);
  }
}

}  // namespace
}  // namespace zyl::host::host_service_test
