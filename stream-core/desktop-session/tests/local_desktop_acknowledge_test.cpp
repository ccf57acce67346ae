// The session's answers to a desktop host that starts its native stream:
// the host's calls go through this device's real receiver service on
// loopback, to which the session's adapter is bound.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/clock.hpp"
#include "stream-core/control/control_client.hpp"
#include "stream-core/desktop-session/impl/pinned_desktop_dial.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"
#include "stream-core/desktop-session/tests/support/desktop_host_double.hpp"
#include "stream-core/desktop-session/tests/support/lease_document.hpp"
#include "stream-core/desktop-session/tests/support/local_desktop_session_testing.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::test::DesktopAnswer;
using zyl::test::displaySource;
using Testing = ZYLLocalDesktopSessionTesting;
using Session = ZYLLocalDesktopSession;

// Both ids are built into acceptedDocument, so the lease documents must carry the same two values
// for an accepted callback to match it.
const std::string kSession(32, '2');
const std::string kGeneration(32, '3');

// The player's store as the permission reads it, with a step that runs on
// every proof: the proofs of the acknowledgement's wait are where a test
// makes something happen at a given time of the test clock.
class ProvingStore final : public ZYLLocalPairingTrust {
 public:
  explicit ProvingStore(std::shared_ptr<ZYLTrustStore> store) : store_(std::move(store)) {}
  // Replaces the step of an earlier call. Without one, a proof simply reads the store.
  void onProof(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    step_ = std::move(step);
  }
  ZYLLocalBinding localBinding(std::string_view id, ZYLLocalRole role) override {
    std::function<void()> step;
    {
      // The step is copied under the lock and run after its release. A step may call stop() or
      // markMediaReady(), and if that led to another proof on the same thread, a lock still held
      // would block it.
      std::lock_guard lock(mutex_);
      step = step_;
    }
    // Runs before the store is read, so the binding returned already reflects whatever the step
    // changed.
    if (step) step();
    return store_->localBinding(id, role);
  }
  void storeLocal(const ZYLLocalTrustRecord& record, std::string_view key, const ZYLLocalBinding& expected,
                  std::stop_token stop) override {
    store_->storeLocal(record, key, expected, stop);
  }
  void revokeLocal(const ZYLLocalTrustRecord& record) override { store_->revokeLocal(record); }

 private:
  const std::shared_ptr<ZYLTrustStore> store_;
  std::mutex mutex_;
  std::function<void()> step_;
};

// Wires one player and one host double both ways. The session's own requests go out to `host`,
// while the host's callbacks come in through `receiver`, which knows the session only by the
// adapter that make() binds. A test calls make(), then submit() to give the session its lease,
// then sessionInfo() or acknowledge().
class LocalDesktopAcknowledge : public ::testing::Test {
 protected:
  LocalDesktopAcknowledge() {
    // Has to precede make(), which copies pair.host into the session's parts and its dial.
    pair.host.controlPort = host.port();
    // The host's side of the callback pins this player's receiver certificate.
    zyl::test::trustDevice(*pair.peers.serverStore, pair.peers.client.fingerprint(), "player-1");
    // So does the caller that presents another certificate.
    zyl::test::trustDevice(*pair.peers.clientStore, pair.peers.client.fingerprint(), "player-1");
    receiver = ZYLReceiverService::create(
        pair.player, pair.peers.clientStore, "player-1", "Player", "1.0", "ABCD", true, ZYLReceiverStreamingSettings{},
        ZYLReceiverMediaCapabilities{}, controlPort, 0, {}, [](std::optional<std::uint64_t>) { return false; }, {},
        {}, [](const ZYLLocalPairingReview&) {}, [](const std::string&) {}, {},
        [](ZYLReceiverRuntimeState, const std::string&) {}, "127.0.0.1");
    receiver->start();
  }
  // The session is null when a test released it itself; that test has then already unbound the
  // adapter. Otherwise the adapter is unbound before the service stops.
  ~LocalDesktopAcknowledge() override {
    if (session) receiver->unbindDesktopSession(session->boundSession());
    receiver->stop();
  }

  // A session toward the paired host, bound to the receiver service.
  void make(const std::string& system = "linux") {
    // Set before pair.host is copied below. callback() reads the same field, so the host platform
    // in the body agrees with the session unless a test changes it.
    pair.host.operatingSystem = system;
    // Built over the proving store, not directly over clientStore: this is what makes the
    // permission's proofs run a test's step.
    auto permission = ZYLLocalDesktopPairPermission::create(proving, pair.record);
    Session::Parts parts;
    parts.host = pair.host;
    parts.localID = "player-1";
    parts.localName = "Player";
    parts.localKey = pair.peers.client.fingerprint();
    parts.permission = permission;
    parts.dial = impl::pinnedDesktopDial(pair.host, pair.record.key, pair.player, pair.peers.clientStore, permission);
    session = Session::create(std::move(parts));
    // Writes into the state what the request would otherwise need to have been told. The source is
    // the same displaySource() that lease() puts into its documents.
    Testing::change(*session, [](auto& state) {
      state.requestedInputs = {true, true, false, false};
      state.source = zyl::test::sourceText(displaySource());
    });
    // A failed ASSERT leaves only make(), not the test that called it, so later failures in that
    // test may be mere consequences of this one.
    ASSERT_TRUE(receiver->bindDesktopSession(session->boundSession()));
  }

  // Needs make() first, because the client id comes from the session. A stopped lease keeps the
  // grant and its media members just as an approved one does; a pending one has neither and
  // expires in 30000 ms.
  Json lease(std::string_view status) const {
    const bool granted = status == "approved" || status == "stopped";
    return zyl::test::leaseDocument({.status = status,
                                     .hostId = pair.host.id,
                                     .clientRequestId = session->clientID(),
                                     .source = displaySource(),
                                     .granted = granted,
                                     .expiresInMs = granted ? 0 : 30000,
                                     .video = granted,
                                     .audio = granted,
                                     .input = granted});
  }

  // The session request, answered by the host double with `status`.
  void submit(std::string_view status) {
    // The answer is placed before the exchange starts, since the exchange returns only with the
    // reply that accept() then takes into the session.
    host.answer(DesktopAnswer::lease(lease(status)));
    session->accept(session->exchange(session->desktopCommand("requestSession"), true, std::nullopt, {}));
  }

  // The host's callback: its lease with its route and platform.
  Json callback(std::string_view status = "approved") const {
    Json body = lease(status);
    body["hostAddress"] = "127.0.0.1";
    body["hostPlatform"] = pair.host.operatingSystem;
    return body;
  }

  // The reply's body, or nothing when the receiver refused the caller.
  std::optional<std::string> call(const std::string& method, const std::string& path,
                                  const std::optional<Json>& body, bool asHost = true) {
    const ZYLDeviceIdentity& identity = asHost ? pair.peers.server : pair.peers.client;
    const auto store = asHost ? pair.peers.serverStore : pair.peers.clientStore;
    try {
      // The HTTP calls go to the port after controlPort. That port must therefore be below 65535,
      // as 65536 would wrap to 0 in the cast.
      const auto reply = ZYLControlClient::httpRequest("127.0.0.1", static_cast<std::uint16_t>(controlPort + 1),
                                                       "player-1", "", "host-7", "Desk", method, path, body, identity,
                                                       store);
      return std::string(reply.body.begin(), reply.body.end());
    } catch (const ZYLControlError& error) {
      // Only an unauthorized error counts as a refusal. Another control error also yields nothing
      // but fails the test here, so a broken connection cannot pass for a refusal.
      EXPECT_EQ(error, ZYLControlError::unauthorized());
      return std::nullopt;
    }
  }
  // The receiver's answer to GET /v1/info is the session's own only when it answers that host.
  bool sessionInfo(bool asHost = true) {
    // Compared as text, so the order of the members counts as well as their values.
    const auto body = call("GET", "/v1/info", std::nullopt, asHost);
    return body && *body == readyDocument;
  }
  std::optional<std::string> acknowledge(const Json& body, bool asHost = true) {
    return call("POST", "/v1/zyl-cast", body, asHost);
  }

  const std::string readyDocument =
      R"({"product":"ZYL Stream Receiver","protocolVersion":3,"desktopVersion":3,"status":"ready","receiverId":"player-1"})";
  const std::string acceptedDocument =
      R"({"product":"ZYL Stream Receiver","protocolVersion":3,"desktopVersion":3,"status":"accepted","sessionId":")" +
      kSession + R"(","authorizationGeneration":")" + kGeneration + R"("})";

  // Stays ahead of `host` and `proving`: members are initialised in the order of declaration, and
  // both initialisers read pair.peers.
  zyl::test::LocalDesktopPair pair;
  zyl::test::DesktopHostDouble host{pair.peers.server, pair.peers.serverStore};
  std::shared_ptr<ProvingStore> proving = std::make_shared<ProvingStore>(pair.peers.clientStore);
  std::uint16_t controlPort = zyl::test::freeControlPort();
  std::shared_ptr<ZYLReceiverService> receiver;
  std::shared_ptr<Session> session;
};

TEST_F(LocalDesktopAcknowledge, OnlyTheSessionsOwnHostIsAnsweredAfterTheRequest) {
  zyl::platform::ScopedTestClock clock;
  make();
  EXPECT_EQ(session->boundSession(), session->boundSession());  // the service compares by identity
  EXPECT_FALSE(sessionInfo());
  EXPECT_FALSE(acknowledge(callback()));

  submit("approved");
  // With media ready, the refusals below come from who is calling and from where, not from the
  // wait for media.
  session->markMediaReady({});
  // Another certificate from the right address.
  EXPECT_FALSE(sessionInfo(false));
  EXPECT_FALSE(acknowledge(callback(), false));
  // The right certificate from another address than the session's route.
  Testing::change(*session, [](auto& state) { state.route = "127.0.0.2"; });
  EXPECT_FALSE(sessionInfo());
  EXPECT_FALSE(acknowledge(callback()));
  Testing::change(*session, [](auto& state) { state.route = "127.0.0.1"; });

  // The same calls succeed once the route is back, so the refusals before left the session usable.
  EXPECT_TRUE(sessionInfo());
  EXPECT_EQ(acknowledge(callback()), acceptedDocument);
}

TEST_F(LocalDesktopAcknowledge, ADesktopHostIsAcceptedOnceMediaArrivesWithinFiveSeconds) {
  zyl::platform::ScopedTestClock clock;
  make();
  submit("approved");
  const auto begun = clock.now();
  std::atomic<bool> marked = false;
  // Media arrives in the first proof at or after 100 ms, which shows that the wait keeps proving
  // the permission. The exchange on `marked` keeps later proofs from marking again.
  proving->onProof([&] {
    if (clock.now() - begun >= 100ms && !marked.exchange(true)) session->markMediaReady({});
  });
  EXPECT_EQ(acknowledge(callback()), acceptedDocument);
  EXPECT_TRUE(marked);
  EXPECT_GE(clock.now() - begun, 100ms);
  // Acceptance has to follow soon after the mark; a wait that always ran its full five seconds
  // would fail here.
  EXPECT_LT(clock.now() - begun, 200ms);
}

TEST_F(LocalDesktopAcknowledge, WithoutMediaADesktopHostIsRefusedAfterFiveSeconds) {
  zyl::platform::ScopedTestClock clock;
  make();
  submit("approved");
  const auto begun = clock.now();
  EXPECT_FALSE(acknowledge(callback()));
  EXPECT_GE(clock.now() - begun, 5s);
  // The 20 ms of slack allow for the last pause of the wait to end just beyond the limit.
  EXPECT_LE(clock.now() - begun, 5s + 20ms);
  EXPECT_TRUE(sessionInfo());  // refused, nothing changed
}

TEST_F(LocalDesktopAcknowledge, AnAndroidHostIsAcceptedOnItsOwnApprovedLeaseWithoutMedia) {
  zyl::platform::ScopedTestClock clock;
  make("android");
  submit("approved");
  const auto begun = clock.now();
  EXPECT_EQ(acknowledge(callback()), acceptedDocument);
  // Too short for the wait of a desktop host, and the next line confirms that no media was there
  // to cut it short.
  EXPECT_LT(clock.now() - begun, 20ms);
  EXPECT_FALSE(session->mediaReady());
}

TEST_F(LocalDesktopAcknowledge, ACallbackThatIsNotTheSessionsLeaseIsRefused) {
  zyl::platform::ScopedTestClock clock;
  make();
  submit("approved");
  session->markMediaReady({});
  // `change` edits a valid callback in place. A case expects refusal unless it says otherwise.
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool accepted = false;
  };
  // The first case proves that the unchanged body is accepted, so each later refusal is due to its
  // own edit. An approved lease has expiresInMs 0, for example, so 5000 alone makes that body
  // differ from the session's lease.
  const std::vector<Case> cases = {
      {"as it is", [](Json&) {}, true},
      {"another host address", [](Json& b) { b["hostAddress"] = "127.0.0.2"; }},
      {"no host address", [](Json& b) { b.erase("hostAddress"); }},
      {"a host address that is no string", [](Json& b) { b["hostAddress"] = 1; }},
      {"another host platform", [](Json& b) { b["hostPlatform"] = "windows"; }},
      {"no host platform", [](Json& b) { b.erase("hostPlatform"); }},
      {"pending", [this](Json& b) { b = callback("pending"); }},
      {"only the expiry differs", [](Json& b) { b["expiresInMs"] = 5000; }},
      {"another token", [](Json& b) { b["transportToken"] = "78"; }},
      {"another host", [](Json& b) { b["hostId"] = "host-8"; }},
      {"a member more", [](Json& b) { b["extra"] = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh body for each case, so that edits do not add up.
    Json body = callback();
    c.change(body);
    const auto reply = acknowledge(body);
    EXPECT_EQ(reply.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(reply, acceptedDocument);
    }
  }
}

TEST_F(LocalDesktopAcknowledge, AStopDuringTheWaitRefusesAtTheNextCheck) {
  zyl::platform::ScopedTestClock clock;
  make();
  submit("approved");
  // Given before the wait begins, for the stopSession command that stop() sends from inside it.
  // The lease already has a session, so stop() withdraws nothing, sends that one command, takes in
  // this answer and finds the lease ended on its next pass.
  host.answer(DesktopAnswer::lease(lease("stopped")));
  const auto begun = clock.now();
  std::atomic<bool> stopping = false;
  std::mutex mutex;
  std::optional<Session::End> stopped;
  proving->onProof([&] {
    // The order of the two tests matters: before 100 ms the flag stays unset. Once it is set, a
    // proof made while stop() runs returns at once instead of calling stop() again.
    if (clock.now() - begun < 100ms || stopping.exchange(true)) return;
    const auto end = session->stop();
    std::lock_guard lock(mutex);
    stopped = end;
  });
  EXPECT_FALSE(acknowledge(callback()));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(stopped, Session::End::stopped);
  }
  // Less than the five seconds of the media wait, so it was the stop that refused the callback and
  // not the timeout.
  EXPECT_LT(clock.now() - begun, 5s);
  EXPECT_FALSE(sessionInfo());
}

TEST_F(LocalDesktopAcknowledge, ASmartSessionGivesItsInfoButNeverAcknowledges) {
  zyl::platform::ScopedTestClock clock;
  make();
  submit("approved");
  session->markMediaReady({});
  // An empty object is enough: the presence of the profile decides, not its content. All else
  // equals a case that is accepted.
  Testing::change(*session, [](auto& state) { state.smartProfile = Json::object(); });
  EXPECT_TRUE(sessionInfo());
  EXPECT_FALSE(acknowledge(callback()));
}

TEST_F(LocalDesktopAcknowledge, AReleasedSessionsAdapterAnswersNothingButStillClosesThePermission) {
  make();
  submit("approved");
  session->markMediaReady({});
  // The adapter and the permission are held here on their own, so both outlive the session. The
  // test then calls the adapter directly, with the key and address that the service would
  // otherwise pass.
  const auto bound = session->boundSession();
  const auto permission = session->permission();
  const std::string body = callback().dump();
  EXPECT_TRUE(bound->receiverInfo(pair.record.key, "127.0.0.1"));
  EXPECT_TRUE(bound->acknowledge(body, pair.record.key, "127.0.0.1"));
  receiver->unbindDesktopSession(bound);
  // Afterwards the adapter has no session to ask and refuses the very arguments it accepted above.
  session.reset();
  EXPECT_FALSE(bound->receiverInfo(pair.record.key, "127.0.0.1"));
  EXPECT_FALSE(bound->acknowledge(body, pair.record.key, "127.0.0.1"));
  // Releasing the session does not close the permission; only the adapter's closePermission()
  // below does.
  EXPECT_TRUE(permission->permits());
  bound->closePermission();
  EXPECT_FALSE(permission->permits());
}

}  // namespace
