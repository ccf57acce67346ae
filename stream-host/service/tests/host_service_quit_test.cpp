// The quit sequence against the scripted worker and the system's own
// receiver service: the freeze and its thaw, one receiver stop however many
// ask, the stops that cannot be confirmed, and the order of the shutdown.
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keychain.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"
#include "tests/support/television_receiver.hpp"

namespace zyl::host::host_service_test {
namespace {

using platform::Json;
using Access = HostServiceDesktopTestAccess;

constexpr const char* kTV = "127.0.0.1";

class HostServiceQuit : public HostServiceFixture {
 protected:
  HostServiceQuit() {
    (void)test::loadedHostIdentity();
    platform::Keychain().deletePassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount);
  }

  // A started service armed for a display, calling receivers at `port`.
  void launch(std::uint16_t receiverPort = 0) {
    auto settings = options();
    settings.receiverPort = receiverPort;
    service = HostService::create(std::move(settings));
    service->armForReceiver("K7Q2", displayProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
  }
  void bindCast(const std::string& id, const std::string& address, const std::string& code = "K7Q2") {
    Access::bind(*service, HostSessionBinding{id, address, code, "Living Room TV"});
  }

  // Each quit call's answer, once the main queue delivered it.
  std::optional<bool> freeze(std::optional<std::string> expected) {
    std::optional<bool> answer;
    service->freezeForQuit(std::move(expected), [&](bool value) { answer = value; });
    pumpUntil([&] { return answer.has_value(); });
    return answer;
  }
  std::shared_ptr<std::optional<bool>> stopping(const std::string& id) {
    auto answer = std::make_shared<std::optional<bool>>();
    service->stopForQuit(id, [answer](bool value) { *answer = value; });
    return answer;
  }
  std::optional<bool> stop(const std::string& id) {
    const auto answer = stopping(id);
    pumpUntil([&] { return answer->has_value(); });
    return *answer;
  }
  std::size_t workerSaw(const std::string& action) const {
    const auto actions = workerActions();
    return static_cast<std::size_t>(std::count(actions.begin(), actions.end(), action));
  }

  // A player's first-stream request to the host's local access handler.
  std::string firstStream(unsigned request) {
    const auto id = [](unsigned n) {
      std::string text = std::to_string(n);
      return std::string(32 - text.size(), '0') + text;
    };
    Json envelope = ZYLLocalAccess::envelope("requestFirstStream", id(request), id(request + 1000), "player-1",
                                             "player", service->hostID(), host.fingerprint());
    envelope.update({{"label", "Ruang tamu"}, {"platform", "linux"}, {"inputDevices", ZYLLocalInputFlags::json(3)}});
    try {
      return Access::localAccess(*service)->handle(envelope, player.fingerprint(), "127.0.0.1").at("state");
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  test::HostIdentity player;
  const test::ScopedEnvironment library_{std::string(ZYLPairingExchange::kLibraryVariable), ZYL_PAIRING_LIBRARY};
};

TEST_F(HostServiceQuit, AStaleReviewIsRefusedAndFencesNothing) {
  launch();
  struct Case {
    const char* name;
    std::optional<std::string> bound;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a cast runs, the review saw none", "cast-1", std::nullopt},
      {"another activity runs", "cast-1", "cast-2"},
      {"the activity ended meanwhile", std::nullopt, "cast-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service->finishActivity(std::nullopt);
    if (c.bound) bindCast(*c.bound, kTV);
    EXPECT_EQ(freeze(c.expected), false);
    EXPECT_FALSE(Access::quitFenced(*service));
    if (c.bound) {
      EXPECT_TRUE(service->canCommit(*c.bound));
    }
    EXPECT_EQ(firstStream(1 + 10 * static_cast<unsigned>(&c - cases)), "pending");
  }
}

TEST_F(HostServiceQuit, AFreezeFencesUntilTheThawAndCancelledRequestsStayCancelled) {
  launch();
  bindCast("cast-1", kTV);
  ASSERT_EQ(firstStream(1), "pending");
  EXPECT_EQ(freeze("cast-1"), true);
  EXPECT_TRUE(Access::quitFenced(*service));
  EXPECT_FALSE(service->canCommit("cast-1"));
  EXPECT_EQ(firstStream(3), "request_ended");

  service->thawAfterQuit();
  EXPECT_FALSE(Access::quitFenced(*service));
  EXPECT_TRUE(service->canCommit("cast-1"));
  EXPECT_EQ(firstStream(5), "pending");
  EXPECT_EQ(firstStream(1), "cancelled");  // asked again: still what the freeze made it
}

TEST_F(HostServiceQuit, TwoStopsForOneCastShareOneReceiverStop) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  test::TelevisionReceiver tv({.stop = [gate](std::optional<std::uint64_t>) {
    gate.wait();
    return true;
  }});
  launch(tv.apiPort());
  bindCast("cast-1", kTV);

  const auto first = stopping("cast-1");
  ASSERT_TRUE(pumpUntil([&] { return tv.count("stop") == 1; }));
  const auto second = stopping("cast-1");
  Access::onLifecycle(*service, [] {});  // the second one is waiting on the first's job now
  release.set_value();
  ASSERT_TRUE(pumpUntil([&] { return first->has_value() && second->has_value(); }));

  EXPECT_EQ(*first, true);
  EXPECT_EQ(*second, true);
  EXPECT_EQ(tv.count("stop"), 1u);
  EXPECT_EQ(service->activity(), std::nullopt);
  EXPECT_EQ(workerSaw("endConfigured"), 1u);
  // Asked once more, the kept result answers without the receiver.
  EXPECT_EQ(stop("cast-1"), true);
  EXPECT_EQ(tv.count("stop"), 1u);
}

TEST_F(HostServiceQuit, ADesktopSessionIsStoppedByTheBrokerNotByAReceiver) {
  test::TelevisionReceiver tv;
  launch(tv.apiPort());
  bindCast("desk-1", kTV);
  Access::setDesktop(*service, "desk-1", "session-9", "generation-9");
  // The broker has no such approved session, and says so.
  EXPECT_EQ(stop("desk-1"), false);
  EXPECT_EQ(tv.count("stop"), 0u);
  EXPECT_EQ(Access::ending(*service), std::nullopt);
  EXPECT_EQ(workerSaw("endConfigured"), 0u);
}

TEST_F(HostServiceQuit, AWorkerSessionWithoutAnAddressEndsButIsNotConfirmed) {
  launch();
  bindCast("worker-1", "", "");
  EXPECT_EQ(stop("worker-1"), false);
  EXPECT_EQ(workerSaw("endConfigured"), 1u);
  ASSERT_TRUE(service->activity());
  EXPECT_EQ(service->activity()->id, "worker-1");
  EXPECT_EQ(Access::ending(*service), "worker-1");
  // A late session-ended event cannot clear it; a second stop gets the kept answer.
  service->finishActivity(std::nullopt);
  EXPECT_TRUE(service->activity());
  EXPECT_EQ(stop("worker-1"), false);
  EXPECT_EQ(workerSaw("endConfigured"), 1u);
  EXPECT_EQ(stop("gone-1"), false);
}

TEST_F(HostServiceQuit, AReceiverSilentForSixSecondsFailsTheStopAfterTheHostSideWentDown) {
  ZYLTrustStore::shared().authorize("scripted-tv", host.fingerprint(), kTV, std::nullopt);
  std::atomic<bool> asked = false;
  test::OneConnectionServer silent(host, [&](ZYLTLSConnection& connection) {
    asked = true;
    for (;;) (void)connection.readLine(1 << 16, 20s);  // never answers; ends when the host gives up
  });
  launch(silent.port());
  bindCast("cast-1", kTV, "AB12");
  EXPECT_EQ(stop("cast-1"), false);
  EXPECT_TRUE(asked);
  EXPECT_EQ(workerSaw("endConfigured"), 1u);
  EXPECT_EQ(Access::ending(*service), "cast-1");
  EXPECT_TRUE(service->activity());
}

TEST_F(HostServiceQuit, ShutdownStopsTheServersOnlyAfterTheApplicationStopped) {
  launch();
  ASSERT_TRUE(service->controlPort());
  ASSERT_TRUE(service->desktopInputListening());
  ASSERT_TRUE(service->discoveryRunning());
  bool done = false;
  service->shutdownForQuit([&] { done = true; });

  // The application stops on the main queue, which is not run yet: the
  // steps before it are done, the ones after it wait.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while ((!service->desktop()->closing() || service->desktopInputListening()) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(service->desktop()->closing());
  EXPECT_FALSE(service->desktopInputListening());
  EXPECT_FALSE(service->timerRunning());
  EXPECT_TRUE(Access::quitFenced(*service));
  EXPECT_EQ(firstStream(1), "request_ended");
  EXPECT_TRUE(service->controlPort());
  EXPECT_TRUE(service->discoveryRunning());
  EXPECT_EQ(workerSaw("shutdown"), 0u);

  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_FALSE(service->controlPort());
  EXPECT_FALSE(service->discoveryRunning());
  EXPECT_EQ(workerActions().back(), "shutdown");
}

}  // namespace
}  // namespace zyl::host::host_service_test
