// Local pairing from the player role with our own host service in a process
// of its own (`zyl-test-host-peer`), whose user accepts or declines; and
// another device, with its own identity and store on a thread of the test,
// asking the coordinator's own receiver service; in the test process's own
// network.
#include <future>
#include <stop_token>

#include "stream-core/local/local_pairing_requester.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::ui {
namespace {

using T = ZYLMobileCoordinatorTesting;

// Local pairing is tested in both directions. In the first fixture the coordinator asks: the test
// steers the host process by writing command lines to it and waits for the events it reports. In
// the second the coordinator is asked: a Requester runs the pairing call on another thread, and
// the test plays the user by accepting or rejecting the notice shown. Results are read from the
// presentation and from the trust stores. The waits for events and answers go through the main
// queue, so the coordinator can go on working while the other side is awaited.
class CoordinatorLocalPairing : public test::CoordinatorFixture {
 protected:
  void SetUp() override {
    // A skip returns from SetUp() with peer still empty, but GoogleTest runs TearDown() all the
    // same, which is why that checks peer first.
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the host peer's fixed ports need a network of the test's own";
    peer.emplace(ZYL_TEST_HOST_PEER, std::vector<std::string>{"--control-port", "0", "--input-port", "0"},
                 std::map<std::string, std::string>{}, true);
    ready = zyl::test::awaitHostEvent(*peer, &mainQueue, "ready");
    // Stops here if the event is missing, since the at() calls below would throw on an absent key.
    ASSERT_TRUE(ready.contains("hostId")) << "the host peer never came up";
    hostID = ready.at("hostId").get<std::string>();
    coordinator = make(ZYLUIRole::player);
    settle(coordinator);
    auto host = test::host(hostID, "Studio", "linux", "online", "127.0.0.1");
    // The peer was started with control port 0, so the port to reach it on is known only from its
    // ready event.
    host.controlPort = ready.at("controlPort").get<std::uint16_t>();
    host.mode = "desktop";
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.hosts = {host};
    T::setSnapshot(*coordinator, snapshot);
    // pairDevice() is given a card from the presentation, so the host has to be shown as a card
    // before a test can ask it.
    T::apply(*coordinator, snapshot);
  }
  void TearDown() override {
    if (!peer) return;
    // The order matters: ask the peer to quit, wait for it to confirm while the main queue runs,
    // then collect its exit code. This also ends a peer whose SetUp() failed after the launch.
    peer->write("quit\n");
    EXPECT_TRUE(zyl::test::awaitHostEvent(*peer, &mainQueue, "quit").contains("event"));
    EXPECT_EQ(peer->wait(std::chrono::seconds(60)), 0);
  }

  // Asks the host to pair; returns once its user was asked.
  void askHost() {
    coordinator->pairDevice(coordinator->presentation()->devices.at(0), "");
    // Read straight after the call, without running the queue: pairDevice() itself must publish
    // the waiting notice, the busy flag and the connecting state.
    const auto now = coordinator->presentation();
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_TRUE(now->connectionNotice);
    EXPECT_EQ(now->connectionNotice->kind(), ZYLConnectionNoticeKind::connecting);
    EXPECT_EQ(now->connectionNotice->title(), "Pairing with Studio");
    EXPECT_EQ(now->connectionNotice->message(), "Waiting for approval.");
    EXPECT_TRUE(now->pairingBusy);
    EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::connecting);
    // Without this wait a test could send its decision before the host has a request to decide on.
    ASSERT_TRUE(zyl::test::awaitHostEvent(*peer, &mainQueue, "request").contains("event"));
  }

  std::optional<zyl::test::ChildProcess> peer;
  platform::Json ready;
  std::string hostID;
  std::shared_ptr<ZYLMobileCoordinator> coordinator;
};

TEST_F(CoordinatorLocalPairing, TheHostsAcceptSelectsAndListsIt) {
  askHost();
  peer->write("decide accept\n");
  // askHost() has already seen pairingBusy true, so its turning false marks the end of this
  // pairing and not a state before it.
  runUntil([&] { return !coordinator->presentation()->pairingBusy; });
  auto now = coordinator->presentation();
  EXPECT_EQ(now->selectedDeviceID, hostID);
  EXPECT_FALSE(now->connectionNotice);
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  EXPECT_FALSE(T::pendingPairing(*coordinator));
  // The trusted list may be published after the busy flag clears, so it is polled on its own.
  // Requiring localPeer() as well as the id makes sure the row comes from a local pairing.
  runUntil([&] {
    for (const auto& row : coordinator->presentation()->trustedDevices)
      if (row.id() == hostID && row.localPeer()) return true;
    return false;
  });
}

TEST_F(CoordinatorLocalPairing, TheHostsDeclineShowsPairingFailed) {
  askHost();
  peer->write("decide decline\n");
  runUntil([&] { return !coordinator->presentation()->pairingBusy; });
  const auto now = coordinator->presentation();
  ASSERT_TRUE(now->connectionNotice);
  EXPECT_EQ(now->connectionNotice->kind(), ZYLConnectionNoticeKind::failed);
  EXPECT_EQ(now->connectionNotice->title(), "Pairing failed");
  EXPECT_FALSE(now->connectionNotice->message().empty());
  EXPECT_FALSE(now->selectedDeviceID);
  // The card returns from connecting to online, so a declined host is not left looking busy.
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
}

TEST_F(CoordinatorLocalPairing, AnAcceptAfterTheWaitingNoticeWasRejectedSelectsNothing) {
  askHost();
  // The rejection must take effect within the call: the checks below read the presentation without
  // running the queue.
  coordinator->rejectConnectionNotice(*coordinator->presentation()->connectionNotice);
  auto now = coordinator->presentation();
  EXPECT_FALSE(now->connectionNotice);
  EXPECT_FALSE(now->pairingBusy);
  EXPECT_FALSE(T::pendingPairing(*coordinator));
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  peer->write("decide accept\n");
  // Waits until the host has handled the accept; otherwise the checks could pass simply because it
  // had not come yet.
  ASSERT_TRUE(zyl::test::awaitHostEvent(*peer, &mainQueue, "decided").contains("event"));
  // A list read asked now lands after anything the late accept could do.
  const auto before = coordinator->presentation();
  T::refreshTrustedDevices(*coordinator);
  runUntil([&] { return coordinator->presentation() != before; });
  now = coordinator->presentation();
  EXPECT_FALSE(now->selectedDeviceID);
  EXPECT_FALSE(now->connectionNotice);
}

// The coordinator's receiver service listening on its fixed ports, and a
// host asking it to pair as `zyl-test-host-peer` would.
class CoordinatorIncomingPairing : public test::CoordinatorFixture {
 protected:
  // Another device: its own identity and trust store, asking from a thread.
  struct Requester {
    // The parameters are moved into the members first, so the later initialisers use this->id;
    // plain id would name the emptied parameter. This relies on id being declared before identity
    // and store.
    Requester(const std::filesystem::path& folder, std::string id, std::string name)
        : id(std::move(id)),
          name(std::move(name)),
          identity(std::make_shared<core::ZYLDeviceIdentity>("test." + this->id,
                                                             platform::Keychain(folder / this->id))),
          store(core::ZYLTrustStore::create("test." + this->id)) {}
    std::string id;
    std::string name;
    std::shared_ptr<core::ZYLDeviceIdentity> identity;
    std::shared_ptr<core::ZYLTrustStore> store;
    std::stop_source stop;
    // A future from std::async blocks in its destructor until the call ends. Declared last, it is
    // destroyed first, while the identity, store and names used by the thread still exist.
    std::future<core::ZYLLocalTrustRecord> result;

    void ask(const std::string& coordinatorID) {
      // The thread reads the members through this, so a Requester must stay in place until its
      // call has ended. The stop token is a copy that shares state with stop.
      result = std::async(std::launch::async, [this, coordinatorID, token = stop.get_token()] {
        // The pairing request goes to the port directly above the receiver's control port.
        return core::ZYLLocalPairing::pair("127.0.0.1", ZYLMobileCoordinator::kReceiverControlPort + 1,
                                           coordinatorID, "Test Tablet", "android", id, name,
                                           core::ZYLLocalRole::host, *identity, store, token);
      });
    }
    // Valid only between ask() and result.get(): waiting on a future without shared state is
    // undefined.
    bool answered() const { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  };

  void SetUp() override {
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the receiver's fixed ports need a network of the test's own";
    auto record = startingRecord();
    record.deviceName = "Test Tablet";
    coordinator = make(ZYLUIRole::player, record);
    settle(coordinator);
    T::startReceiver(*coordinator);
    // The requesters connect to fixed ports, so the receiver has to be ready before a test asks.
    runUntil([&] { return coordinator->presentation()->receiverState == ZYLReceiverState::ready; });
    const auto identity = finish(T::identity(*coordinator));
    ASSERT_TRUE(std::holds_alternative<ZYLMobileCoordinator::Identity>(identity));
    coordinatorKey = std::get<0>(identity)->fingerprint();
  }
  void TearDown() override {
    // No requester outlives the test, whatever failed.
    for (auto* requester : {&first, &second}) {
      // The stop request comes before the wait, as a requester may still be waiting for a user's
      // answer that will not come. result is not valid if the requester never asked or its result
      // was already taken, and is then skipped.
      requester->stop.request_stop();
      if (requester->result.valid()) runUntil([&] { return requester->answered(); });
    }
  }

  // Asks from `requester`; returns once the coordinator shows its request.
  void askAndShow(Requester& requester) {
    requester.ask(T::localDeviceID(*coordinator));
    // Any notice ends this wait, so it must be called while none is shown.
    runUntil([&] { return coordinator->presentation()->connectionNotice.has_value(); });
  }
  // The requester's error as a control error; fails the test for anything else.
  static core::ZYLControlError controlError(Requester& requester) {
    // get() uses up the future, so this can be called once per request.
    try {
      (void)requester.result.get();
    } catch (const core::ZYLControlError& error) {
      return error;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "not a control error: " << error.what();
    }
    ADD_FAILURE() << "the pairing did not fail";
    return core::ZYLControlError::invalidResponse();
  }

  // Declared before the requesters, because their keychains are created under its path; it is also
  // destroyed after them.
  zyl::test::TempFolder folder;
  Requester first{folder.path(), "host-1", "Kitchen PC"};
  Requester second{folder.path(), "host-2", "Office PC"};
  std::shared_ptr<ZYLMobileCoordinator> coordinator;
  std::string coordinatorKey;
};

TEST_F(CoordinatorIncomingPairing, TheUsersAnswerReachesTheRequester) {
  askAndShow(first);
  const auto notice = *coordinator->presentation()->connectionNotice;
  EXPECT_EQ(notice.kind(), ZYLConnectionNoticeKind::pairingApproval);
  EXPECT_EQ(notice.title(), "Pairing request");
  EXPECT_EQ(notice.message(), "Kitchen PC\n\nSHA-256: " + first.identity->fingerprint());
  ASSERT_TRUE(T::pendingReview(*coordinator));
  // The notice carries the id of the review, which ties the user's answer to the request it
  // belongs to.
  EXPECT_EQ(T::pendingReview(*coordinator)->id, notice.id());
  EXPECT_FALSE(first.answered()) << "it waits for the user";

  coordinator->acceptConnectionNotice(notice);
  EXPECT_FALSE(coordinator->presentation()->connectionNotice);
  runUntil([&] { return first.answered(); });
  const auto record = first.result.get();
  // The requester's record describes the other side, so it holds the coordinator's key and id,
  // while the coordinator's record below holds the requester's.
  EXPECT_EQ(record.key, coordinatorKey);
  EXPECT_EQ(record.id, T::localDeviceID(*coordinator));
  // Both sides keep the same pair, and the list shows the requester.
  const auto kept = trust->localRecord("host-1", core::ZYLLocalRole::player);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pairID, record.pairID);
  EXPECT_EQ(kept->key, first.identity->fingerprint());
  EXPECT_EQ(kept->name, "Kitchen PC");
  runUntil([&] {
    for (const auto& row : coordinator->presentation()->trustedDevices)
      if (row.id() == "host-1" && row.localPeer()) return row.localPeer()->pairID == record.pairID;
    return false;
  });
  EXPECT_FALSE(coordinator->presentation()->connectionNotice);
}

TEST_F(CoordinatorIncomingPairing, TheUsersDeclineRefusesTheRequesterAndStoresNothing) {
  askAndShow(first);
  coordinator->rejectConnectionNotice(*coordinator->presentation()->connectionNotice);
  EXPECT_FALSE(coordinator->presentation()->connectionNotice);
  EXPECT_FALSE(T::pendingReview(*coordinator));
  runUntil([&] { return first.answered(); });
  EXPECT_EQ(controlError(first), core::ZYLControlError::rejected(0, "declined"));
  EXPECT_FALSE(trust->localRecord("host-1", core::ZYLLocalRole::player));
  // Neither side may keep half a pair, so the requester's own store is checked too.
  EXPECT_FALSE(first.store->localRecord(T::localDeviceID(*coordinator), core::ZYLLocalRole::host));
}

TEST_F(CoordinatorIncomingPairing, ASecondRequestWhileOneIsShownIsRefusedAtOnce) {
  askAndShow(first);
  const auto shown = coordinator->presentation();
  second.ask(T::localDeviceID(*coordinator));
  runUntil([&] { return second.answered(); });
  // The second requester gets the same error as after a user's decline, although nobody was asked
  // about it.
  EXPECT_EQ(controlError(second), core::ZYLControlError::rejected(0, "declined"));
  EXPECT_EQ(coordinator->presentation()->connectionNotice, shown->connectionNotice);
  EXPECT_EQ(T::pendingReview(*coordinator)->name, "Kitchen PC");
  // The first request must still be open after the refusal of the second; TearDown() then stops
  // it.
  EXPECT_FALSE(first.answered());
  EXPECT_FALSE(trust->localRecord("host-2", core::ZYLLocalRole::player));
}

}  // namespace
}  // namespace zyl::ui
