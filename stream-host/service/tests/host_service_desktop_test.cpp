// The desktop broker as the host service wires it: its source, its view of
// the host's activity, and local trust changes arriving on the writer's
// thread while ticks and players' requests run.
#include <future>

#include "platform/secure_random.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/tests/paired_player.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host {

// The broker's own seam: paired players' requests wait for the host user.
struct DesktopHostServiceTestAccess {
  // With this flag a paired player's request stays pending until the user decides, which gives the
  // trust test a live request to revoke. The lock is taken because the broker may read the flag on
  // another thread.
  static void askLocal(DesktopHostService& desktop) {
    std::lock_guard guard(desktop.lock_);
    desktop.askLocal_ = true;
  }
};

}  // namespace zyl::host

namespace zyl::host::host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;

// Holds a started service with a display armed, and one paired player whose record the tests
// alter, present or revoke.
class HostServiceDesktop : public HostServiceFixture {
 protected:
  void SetUp() override {
    service = HostService::create(options());
    service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
    // Created after the service because it needs the host id, and on the same identity and folder,
    // so what is written here is what the broker checks players against.
    store = std::make_unique<ZYLLocalStore>(service->hostID(), host.fingerprint(), "host", storeRoot());
    record = pair(player.fingerprint());
  }

  // The host's stored pairing with a player of that key.
  ZYLLocalRecord pair(const std::string& key) {
    return test::acceptPlayer(*store, key);
  }

  // Presents the record as the player's connection would: id and key at the top, and the whole
  // record in local. The broker compares them with the store, so a test can falsify one part at a
  // time.
  DesktopHostPeer peer(const ZYLLocalRecord& of) const {
    return DesktopHostPeer{of.id, of.key, "127.0.0.1", 0, "127.0.0.1", std::nullopt, of, ""};
  }

  // The source generation is taken from the same display geometry the fixture uses. The client id
  // is the caller's choice, and the tests pass 32 characters with a new value for a new request.
  Json request(const std::string& client) const {
    Json document = wire::envelope("requestSession", "player-1");
    document["receiverName"] = "Laptop";
    document["clientRequestId"] = client;
    document["sourceId"] = "default";
    document["sourceGeneration"] = lease_test::record().geometry.generation();
    document["scopes"] = Json{{"video", true}, {"audio", true}, {"input", false}};
    return document;
  }

  // Lists the leases' states in the broker's order, so comparing with a one-element vector also
  // proves that there is no second lease.
  std::vector<DesktopLeaseState> states() {
    std::vector<DesktopLeaseState> states;
    for (const auto& lease : service->desktop()->snapshots(false)) states.push_back(lease.state);
    return states;
  }

  test::HostIdentity player;
  std::unique_ptr<ZYLLocalStore> store;
  ZYLLocalRecord record;
};

TEST_F(HostServiceDesktop, OnlyAPeerWhoseStoredRecordMatchesIsTrusted) {
  struct Case {
    const char* name;
    std::function<DesktopHostPeer()> peer;
    bool trusted;
  };
  // Each row after the first changes one thing about a peer that would be accepted, so a refusal
  // can be traced to that difference alone.
  const std::vector<Case> cases = {
      {"the stored record", [&] { return peer(record); }, true},
      {"a forged grant", [&] { auto forged = record; forged.inputDevices = 7; return peer(forged); }, false},
      {"another key", [&] { auto other = peer(record); other.fingerprint = std::string(64, 'f'); return other; }, false},
      {"another id", [&] { auto other = peer(record); other.id = "player-2"; return other; }, false},
      {"no pairing", [&] { auto other = peer(record); other.local.reset(); return other; }, false},
      {"an unpaired key", [&] { auto other = record; other.key = std::string(64, 'e'); return peer(other); }, false},
  };
  int client = 0;
  for (const auto& c : cases) {
    // 31 letters and one digit make the 32 characters, and the six rows use the digits 0 to 5, so
    // no request repeats an earlier one.
    const Json reply =
        service->desktop()->handle(request(std::string(31, 'c') + std::to_string(client++)), c.peer(), false, 0);
    // Only invalid_request counts as distrust. A trusted peer may get another refusal, for example
    // because an earlier row's request is still open.
    EXPECT_EQ(reply.value("status", "") != "invalid_request", c.trusted) << c.name << ": " << reply.dump();
  }
  int changes = 0;
  // Installed after the requests: the notices wait in the main queue, so running it below still
  // delivers them to this handler.
  service->setOnDesktopChanged([&] { ++changes; });
  mainQueue.runPending();
  EXPECT_GT(changes, 0) << "the broker's changes reach the window";
  EXPECT_GT(service->state().current()->desktopChanges, 0u);

  // A record changed since the peer presented it is no longer trusted.
  const auto stale = record;
  store->policy(record, false, 1, false);
  EXPECT_EQ(service->desktop()->handle(request(std::string(32, 'd')), peer(stale), false, 0).value("status", ""),
            "invalid_request");
}

// Trust changes of every local store in the process are announced alike:
// only this host's own change of a player's record revokes its request.
TEST_F(HostServiceDesktop, OnlyThisHostsOwnTrustChangeRevokesAPlayersRequest) {
  // Without this the request could be decided at once, and there would be no pending lease to
  // watch.
  DesktopHostServiceTestAccess::askLocal(*service->desktop());
  ASSERT_EQ(service->desktop()->handle(request(std::string(32, 'c')), peer(record), false, 0).value("status", ""),
            "pending");
  // Same host id and same player key, but another host fingerprint and folder. If the broker
  // matched on the player alone, this pairing would revoke the request.
  ZYLLocalStore foreign(service->hostID(), std::string(64, '9'), "host", folder.path() / "Foreign");
  test::acceptPlayer(foreign, player.fingerprint());
  EXPECT_EQ(states(), std::vector<DesktopLeaseState>{DesktopLeaseState::pending}) << "another identity's change";
  store->policy(record, false, 1, false);
  EXPECT_EQ(states(), std::vector<DesktopLeaseState>{DesktopLeaseState::revoked}) << "this host's own change";
}

TEST_F(HostServiceDesktop, ABoundActivityMakesLocalDesktopRequestsBusy) {
  // The control half of the test: without an activity the same kind of request gets another
  // answer, so busy below is due to the activity.
  EXPECT_NE(service->desktop()->handle(request(std::string(32, 'c')), peer(record), false, 0).value("status", ""),
            "busy");
  // Set before the service is created again, so its worker starts with it and reports the session
  // that claims the activity.
  test::ScopedEnvironment events("ZYL_FAKE_WORKER_EVENTS", "1");
  releaseService();
  service = HostService::create(options());
  service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
  service->setOnSessionStarted([] {});
  service->start();
  ASSERT_TRUE(pumpUntil([&] { return service->activity().has_value(); }));
  const Json reply = service->desktop()->handle(request(std::string(32, 'd')), peer(record), false, 0);
  EXPECT_EQ(reply.value("status", ""), "busy") << reply.dump();
}

TEST_F(HostServiceDesktop, WithoutADisplayArmADesktopRequestIsUnsupported) {
  auto window = displayProfile();
  // Arming again replaces the display armed in SetUp with a window, and a window is not something
  // the desktop broker can offer.
  window.source.mode = StreamSourceMode::window;
  service->armForReceiver("ABCD", window, ReceiverConnectionMode::physicalTV);
  const Json reply = service->desktop()->handle(request(std::string(32, 'c')), peer(record), false, 0);
  EXPECT_EQ(reply.value("status", ""), "unsupported") << reply.dump();
}

TEST_F(HostServiceDesktop, TheWindowSeesEveryRequestAndCanClearTheArm) {
  EXPECT_TRUE(service->desktopLeases().empty());
  const Json reply = service->desktop()->handle(request(std::string(32, 'e')), peer(record), false, 0);
  const auto leases = service->desktopLeases();
  ASSERT_EQ(leases.size(), 1u) << reply.dump();
  EXPECT_EQ(leases[0].name, "Laptop");
  // The window's list and the player's reply must name the same state, whether the request was
  // approved or is waiting.
  EXPECT_EQ(word(leases[0].state), reply.value("status", ""));

  EXPECT_NO_THROW(service->currentDesktopSource());
  service->clearPassiveArm();
  EXPECT_THROW(service->currentDesktopSource(), std::exception);
}

TEST_F(HostServiceDesktop, OnceTheServiceIsGoneTheBrokersCallbacksAnswerTheirFallbacks) {
  // The shared pointer keeps the broker alive past the service, which is the situation its
  // callbacks have to cope with.
  const auto desktop = service->desktop();
  releaseService();
  const Json reply = desktop->handle(request(std::string(32, 'c')), peer(record), false, 0);
  EXPECT_EQ(reply.value("status", ""), "invalid_request") << "no peer is trusted without the service: " << reply.dump();
  // A trust change of this host's store reaches no one.
  store->policy(record, false, 1, false);
  // This and the trust change before it have no result to compare. They pass by returning, and
  // draining the queue then runs whatever they may have posted.
  desktop->tick([] { return std::nullopt; });
  mainQueue.runPending();
}

// Trust records written while the tick reconciles live requests (asking the
// store) and players' control requests are served: nothing may wait on a
// lock another of them holds.
TEST_F(HostServiceDesktop, TrustWritesTicksAndControlRequestsNeverDeadlock) {
  std::atomic<bool> stop = false;
  auto writer = std::async(std::launch::async, [&] {
    ZYLLocalRecord current = record;
    // Each write starts from the record the previous one returned. The value alternates between 1
    // and 3, so successive writes differ.
    for (int round = 0; round < 20; ++round) current = store->policy(current, false, round % 2 ? 3 : 1, false);
  });
  auto requester = std::async(std::launch::async, [&] {
    for (int round = 0; !stop; ++round) {
      // Read afresh in each round, since the writer keeps changing the record and an outdated copy
      // would be turned away before reaching the code under test.
      const auto stored = store->find(record.key);
      // Eight characters of a new UUID and 24 zeros make a 32 character id that differs from round
      // to round.
      if (stored) service->desktop()->handle(request(platform::uuidV4Lower().substr(0, 8) + std::string(24, '0')), peer(*stored), false, 0);
      service->desktop()->tick([] { return std::nullopt; });
    }
  });
  auto controller = std::async(std::launch::async, [&] {
    while (!stop) {
      // A new connection for each request, accepting only the host's key, so the handshake and its
      // trust lookup run against the writer as well.
      ZYLTLSConnection connection("127.0.0.1", *service->controlPort(), player.parameters(host.fingerprint()));
      connection.start(10s);
      const auto envelope = ZYLLocalAccess::envelope("inspect", std::string(32, '1'), std::string(32, '2'),
                                                     "player-1", "player", "", host.fingerprint());
      connection.send(test::bytesOf(envelope.dump() + "\n"), 10s);
      (void)connection.readLine(65536, 10s);
    }
  });
  const bool written = writer.wait_for(5s) == std::future_status::ready;
  // Set even if the writer timed out, so the other two loops can end if they are able to and the
  // report shows which of the three is stuck.
  stop = true;
  const bool requested = requester.wait_for(5s) == std::future_status::ready;
  const bool controlled = controller.wait_for(5s) == std::future_status::ready;
  if (!written || !requested || !controlled) {
    ADD_FAILURE() << "deadlock: writer " << written << ", requests " << requested << ", control " << controlled;
    std::_Exit(1);  // the blocked threads can never be joined
  }
  // get() rethrows what a thread threw, so an error inside one of them fails the test instead of
  // being dropped.
  writer.get();
  requester.get();
  controller.get();
}

}  // namespace
}  // namespace zyl::host::host_service_test
