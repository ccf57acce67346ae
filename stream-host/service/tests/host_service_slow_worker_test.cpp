// A worker that sits on its game controllers' answer (until the test lets
// it go) holds up nothing that players, the window or a quit wait for: the
// broker approves a paired player and the local access handler takes a
// pairing request under the locks the window and the quit take, and both
// read the input devices on offer from what was published, asking the
// worker nothing.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/hid/fake_virtual_hid.hpp"
#include "platform/input/recording_input_sink.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/tests/paired_player.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host::host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;
using Access = HostServiceDesktopTestAccess;

class HostServiceSlowWorker : public HostServiceFixture {
 protected:
  void SetUp() override {
    std::ofstream{answer()};  // answered at once until the test stalls it
    auto settings = options();
    settings.system.inputInjector = [] {
      return std::make_unique<MacInputInjector>(
          std::make_unique<MacVirtualGamepadManager>(MacGamepadProfileSelection::automatic,
                                                     std::make_shared<platform::FakeVirtualHidBackend>()),
          std::make_shared<platform::RecordingInputSink>(), lease_test::displays());
    };
    service = HostService::create(settings);
    service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
    ASSERT_EQ(service->desktopInputsAvailable(), 3) << "pointer and keyboard, no controllers";
  }
  void TearDown() override {
    released.set_value();
    std::ofstream{answer()};
  }

  // From here on the worker sits on every answer about its controllers, and
  // nothing may refresh the offer in between: the engine request queue
  // waits for the test. Returns how often the worker was asked so far.
  int stall() {
    EXPECT_TRUE(Access::blockEngineRequests(*service, released.get_future().share()));
    std::filesystem::remove(answer());
    return asked();
  }
  int asked() const {
    const auto actions = workerActions();
    return static_cast<int>(std::count(actions.begin(), actions.end(), "gamepadStatus"));
  }

  // One envelope from `player` over the control port, sent from another
  // thread: the reply, none when the host ended the exchange.
  std::future<std::optional<Json>> send(const test::HostIdentity& player, Json envelope) {
    return std::async(std::launch::async, [this, &player, envelope = std::move(envelope)]() -> std::optional<Json> {
      ZYLTLSConnection connection("127.0.0.1", *service->controlPort(), player.parameters(host.fingerprint()));
      connection.start(10s);
      connection.send(test::bytesOf(envelope.dump() + "\n"), 10s);
      const auto line = test::textOf(connection.readLine(65536, 10s));
      if (line.empty()) return std::nullopt;
      return Json::parse(line);
    });
  }
  static std::optional<Json> replyOf(std::future<std::optional<Json>>& reply) {
    if (reply.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "the player's request never came back";
      std::_Exit(1);  // its thread cannot be joined
    }
    return reply.get();
  }

  std::filesystem::path answer() const { return folder.path() / "answer-controllers"; }

  test::ScopedEnvironment hold{"ZYL_FAKE_WORKER_HOLD", "gamepadStatus:" + answer().string()};
  std::promise<void> released;
  const test::HostIdentity player;
};

TEST_F(HostServiceSlowWorker, APairedPlayersSessionIsApprovedAndListedWithoutAskingTheWorker) {
  ZYLLocalStore store(service->hostID(), host.fingerprint(), "host", storeRoot());
  const ZYLLocalRecord record = test::acceptPlayer(store, player.fingerprint());
  const int before = stall();

  Json request = wire::envelope("requestSession", "player-1");
  request.update({{"receiverName", "Laptop"},
                  {"clientRequestId", std::string(32, 'c')},
                  {"sourceId", "default"},
                  {"sourceGeneration", lease_test::record().geometry.generation()},
                  {"scopes", {{"video", true}, {"audio", true}, {"input", true}}}});
  Json envelope = ZYLLocalAccess::envelope("desktop", wire::nonce(), wire::nonce(), "player-1", "player",
                                           service->hostID(), host.fingerprint());
  envelope.update({{"pairId", record.pairId},
                   {"revision", record.revision},
                   {"payload", request},
                   {"inputDevices", ZYLLocalInputFlags::json(3)},
                   {"streamIntent", ""}});
  auto approval = send(player, envelope);
  const auto reply = replyOf(approval);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("payload").value("status", ""), "approved") << reply->dump();
  EXPECT_EQ(reply->at("inputDevices"), ZYLLocalInputFlags::json(3)) << "the devices on offer were granted";

  // What the window's desktop status reads, under the broker's lock.
  const auto leases = service->desktopLeases();
  ASSERT_EQ(leases.size(), 1u);
  EXPECT_EQ(leases[0].state, DesktopLeaseState::approved);
  EXPECT_EQ(leases[0].grantedInputs, 3);
  EXPECT_EQ(asked(), before) << "the approval waited for the worker";
}

TEST_F(HostServiceSlowWorker, APairingRequestIsTakenAndTheQuitFreezesWithoutAskingTheWorker) {
  const int before = stall();

  Json envelope = ZYLLocalAccess::envelope("requestPairing", wire::nonce(), wire::nonce(), "player-1", "player",
                                           service->hostID(), host.fingerprint());
  envelope.update({{"label", "Laptop"}, {"platform", "linux"}, {"inputDevices", ZYLLocalInputFlags::json(7)}});
  auto pairing = send(player, envelope);
  const auto reply = replyOf(pairing);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("state"), "pending") << reply->dump();
  const auto waiting = Access::localAccess(*service)->pending();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].inputs, 3) << "the devices on offer were selected";

  // The quit click: it stops the handler taking requests, under its lock.
  std::optional<bool> frozen;
  service->freezeForQuit(std::nullopt, [&](bool value) { frozen = value; });
  ASSERT_TRUE(pumpUntil([&] { return frozen.has_value(); }));
  EXPECT_TRUE(*frozen);
  EXPECT_TRUE(Access::localAccess(*service)->pending().empty()) << "the freeze cancels the waiting request";
  EXPECT_EQ(asked(), before) << "the pairing request waited for the worker";
}

}  // namespace
}  // namespace zyl::host::host_service_test
