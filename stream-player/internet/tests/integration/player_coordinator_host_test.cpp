// The application's internet sessions coordinator as the player, against
// the host peer whose internet route the same coordinator serves
// (`--coordinator real`): a connect from the player streams, takes input
// and ends on the player's stop; the host's invitation then streams too; a
// reviewed connection closes its review once the session is active.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/internet_engine.hpp"
#include "stream-player/account/internet_identity_factories.hpp"
#include "stream-player/internet/connect_review.hpp"
#include "stream-player/internet/internet_host.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/tests/integration/internet_host_fixture.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;

// This process hosts nothing: no player asks its host device for a session.
class NoHost : public InternetHost {
 public:
  int availableDesktopInputs() override { return 0; }
  Json sourceSnapshot() override { throw smart::ZYLSmartError("desktop_not_ready", false, 0); }
  void cancelIntent(const std::string&) override {}
  Route registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession>, std::shared_ptr<smart::ZYLSmartBroker>,
                         const std::string&) override {
    throw smart::ZYLSmartError("internet_host_identity", false, 0);
  }
  void internetEvent(const Route&, const Json&) override {}
  void activateInternet(const Route&, const Json&) override {}
  void internetDecision(const Route&, const std::string&, bool) override {}
  void internetStream(const Route&, const std::string&, std::shared_ptr<smart::ZYLSmartByteStream>) override {}
  void closeInternet(const Route&) override {}
  void checkInternetIntent(const Route&) override {}
};

// The review window as its model alone: shown until the review closes it.
class ModelPanel final : public InternetPanel {
 public:
  ModelPanel(InternetSessions& sessions, ConnectReview::Opening opening)
      : review(std::move(opening), sessionsPort(sessions.shared_from_this()), [this] { shown = false; }) {
    review.start();
  }
  bool visible() const override { return shown; }
  void close() override { shown = false; }

  bool shown = true;
  ConnectReview review;
};

class PlayerCoordinatorRealHost : public test::InternetHostFixture {
 protected:
  // The player's workspace as the application makes it, its sessions
  // decoding for real; the endings and ready sessions recorded besides.
  // The codec inspection runs on probes that prove every cell, as the host
  // peer's does, so that the player's client offers internet sessions.
  void startWorkspace() {
    workspace = PlayerWorkspace::create(
        false, PlayerWorkspace::suite(false, folder.path() / "workspace"), 28016,
        []() -> PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> { co_return core::ZYLDiscoverySnapshot{}; },
        [] {
          host::RuntimeVideoCapabilities::installRunner(std::make_shared<host::test::FakeProbeRunner>());
          host::RuntimeVideoCapabilities::prepareStartup(true, std::nullopt);
        });
    ASSERT_TRUE(host::RuntimeVideoCapabilities::shared().inventory().wait(host::RuntimeVideoCapabilities::context(),
                                                                          120))
        << "the codec inspection stored no report";
    DesktopSessions& desktop = *workspace->desktop;
    test::useRealMedia(desktop);
    desktop.ended = [inner = desktop.ended, this](const std::string& id, const std::string& word) {
      endings.emplace_back(id, word);
      inner(id, word);
    };
    desktop.ready = [inner = desktop.ready, this](const std::string& id, const std::string& source) {
      readies.push_back(id);
      inner(id, source);
    };
  }

  // Both roles' internet clients over the test's installation (an answer
  // to an invitation links the two accounts) and the coordinator over them;
  // the player's list is browsed, as the manager does while it shows.
  void startCoordinator() {
    const auto reusing = [](std::shared_ptr<smart::ZYLSmartAccount> account) {
      InternetEngine engine = InternetEngine::real();
      engine.makeAccount = [account](InternetRole, const std::filesystem::path&, Json, smart::ZYLSmartAccount::Sign) {
        return account;
      };
      return engine;
    };
    hostClient = InternetClient::create(InternetRole::host, workspace->defaults, playerIdentityFactory(workspace->defaults),
                                        true, reusing(hostAccount));
    playerClient = InternetClient::create(InternetRole::player, workspace->defaults,
                                          playerIdentityFactory(workspace->defaults), true, reusing(playerAccount));
    playerClient->setBrowsing(true);
    coordinator = InternetSessions::create(std::make_shared<NoHost>(), workspace, hostClient, playerClient);
  }

  // The coordinator can connect to the host: the player client connected,
  // fresh and supported, listing the host, and the player's identity open.
  bool readyToConnect() {
    return pump(
        [&] {
          const auto devices = playerClient->devices.current();
          const bool listed = std::any_of(devices->begin(), devices->end(),
                                          [&](const InternetDevice& device) { return device.id == hostDevice; });
          return playerClient->broker && *playerClient->supported.current() &&
                 playerClient->fresh(platform::uptimeSeconds()) && listed && coordinator->playerIdentitySettled();
        },
        60s);
  }

  // The host's user approves the desktop request that reaches it with `inputs`.
  bool approved(int inputs) {
    const Json asked = awaitEvent("desktopRequest");
    EXPECT_EQ(asked.value("inputs", -1), inputs) << "no desktop request reached the host; " << progress();
    if (asked.empty()) return false;
    host->write("approve\n");
    return true;
  }

  // The session runs to its first decoded picture.
  Record firstFrame() {
    const bool shown = pump([&] { return readies.size() > seenReadies || !endings.empty(); }, 60s);
    EXPECT_TRUE(shown) << "no picture within 60 s; " << progress();
    EXPECT_TRUE(endings.empty()) << "the session ended " << testing::PrintToString(endings);
    if (readies.size() <= seenReadies) return nullptr;
    seenReadies = readies.size();
    return workspace->desktop->context("internet:" + hostDevice);
  }

  // Stops the session and waits for the host's word.
  void stopped(const std::string& key) {
    workspace->desktop->stop(key);
    ASSERT_TRUE(pump([&] { return !endings.empty(); })) << "the stop was never confirmed; " << progress();
    EXPECT_EQ(endings, (std::vector<std::pair<std::string, std::string>>{{key, "stopped"}}));
    EXPECT_TRUE(pump([&] { return workspace->desktop->context(key) == nullptr; }));
    endings.clear();
  }

  // The host's coordinator reports its outgoing invitation in `state`.
  bool hostReports(const std::string& state) {
    for (Json reported = awaitEvent("outgoingState"); !reported.empty(); reported = awaitEvent("outgoingState"))
      if (reported.value("state", "") == state) return true;
    return false;
  }

  std::string progress() {
    return hostProgress() + ", detail: " + *coordinator->detail.current() +
           ", intents seen: " + testing::PrintToString(coordinator->intentsSeen) +
           ", player's intents: " + playerClient->snapshot.value("intents", Json()).dump() +
           ", host device: " + hostDevice + ", sessions: " + testing::PrintToString(workspace->desktop->ids()) +
           ", busy: " + (*coordinator->busy.current() ? "yes" : "no") +
           ", waiting: " + std::to_string(coordinator->requestedMedia.size()) +
           ", results: " + testing::PrintToString(*workspace->results.current()) +
           ", readies: " + testing::PrintToString(readies) + ", endings: " + testing::PrintToString(endings);
  }

  void releasePlayer() override {
    if (coordinator) coordinator->close();
    if (playerClient) playerClient->close();
    if (hostClient) hostClient->close();
    if (workspace) workspace->shutdown();
    pump([] { return false; }, 200ms);
    coordinator.reset();
    playerClient.reset();
    hostClient.reset();
    workspace.reset();
  }

  std::shared_ptr<PlayerWorkspace> workspace;
  std::shared_ptr<InternetClient> hostClient;
  std::shared_ptr<InternetClient> playerClient;
  std::shared_ptr<InternetSessions> coordinator;
  std::vector<std::pair<std::string, std::string>> endings;
  std::vector<std::string> readies;
  std::size_t seenReadies = 0;
};

TEST_F(PlayerCoordinatorRealHost, AConnectAndThenTheHostsInvitationEachStreamUntilStopped) {
  const auto log = folder.path() / "input.jsonl";
  inNamespace({"--coordinator", "real", "--input-log", log.string()}, [&] {
    startWorkspace();
    activate(PlayerPeerConnection::localDeviceID(workspace->defaults));
    ASSERT_FALSE(listedHost().is_null()) << "the player never listed the host";
    startRelay();
    startCoordinator();
    ASSERT_TRUE(readyToConnect()) << "the player's client never became ready to connect; detail: "
                                  << *coordinator->detail.current();
    const std::string key = "internet:" + hostDevice;

    coordinator->connect(hostDevice, std::nullopt, kInputs, std::nullopt, std::nullopt);
    ASSERT_TRUE(approved(kInputs));
    const Record record = firstFrame();
    ASSERT_NE(record, nullptr);
    EXPECT_GE(framesShown(record, 5, 10s), 5U) << "pictures stopped after the first";
    // Input goes over the session's "extension" stream.
    const auto extensions = capturedOverSession(record);
    ASSERT_NE(extensions, nullptr);
    typesQWE(*extensions, log);
    if (HasFatalFailure()) return;
    stopped(key);

    // The host's user invites this player with the keyboard alone: the
    // player takes the invitation up without asking and streams with it.
    ASSERT_TRUE(readyToConnect());
    host->write("invite " + playerDevice + " 1\n");
    const Record invited = firstFrame();
    ASSERT_NE(invited, nullptr);
    EXPECT_EQ(invited->requestedInputs, 1);
    ASSERT_TRUE(invited->internetIntent.has_value());
    EXPECT_EQ(coordinator->intentsSeen.count(invited->internetIntent->value("id", "")), 1U);
    EXPECT_TRUE(hostReports("streaming")) << "the host never saw its invitation stream; " << progress();
    stopped(key);
  });
}

TEST_F(PlayerCoordinatorRealHost, AReviewedConnectionClosesItsReviewOnceTheSessionIsActive) {
  inNamespace({"--coordinator", "real"}, [&] {
    startWorkspace();
    activate(PlayerPeerConnection::localDeviceID(workspace->defaults));
    ASSERT_FALSE(listedHost().is_null()) << "the player never listed the host";
    startRelay();
    startCoordinator();
    ASSERT_TRUE(readyToConnect()) << "the player's client never became ready to connect; detail: "
                                  << *coordinator->detail.current();
    const std::string key = "internet:" + hostDevice;
    std::shared_ptr<ModelPanel> panel;
    coordinator->reviewHooks.openPanel = [&panel](InternetSessions& sessions, ConnectReview::Opening opening,
                                                  const std::any&) -> std::shared_ptr<InternetPanel> {
      panel = std::make_shared<ModelPanel>(sessions, std::move(opening));
      return panel;
    };

    coordinator->review(hostDevice, std::any(), std::nullopt);
    ASSERT_TRUE(pump([&] { return panel != nullptr; })) << "no review opened; " << progress();
    EXPECT_TRUE(panel->review.waiting());
    EXPECT_EQ(panel->review.inputs(), kInputs) << "the pairing's inputs";
    ASSERT_TRUE(approved(kInputs));
    ASSERT_NE(firstFrame(), nullptr);
    EXPECT_TRUE(pump([&] { return !panel->visible(); })) << "the review stayed over the session; " << progress();
    const Record record = workspace->desktop->context(key);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->active);
    EXPECT_EQ(panel->review.failure(), "");
    stopped(key);
  });
}

}  // namespace
}  // namespace zyl::player
