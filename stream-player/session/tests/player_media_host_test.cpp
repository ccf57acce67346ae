// The request road against the real host service in another process, both
// inside a network namespace of the test's own: the host answers
// "connectionCapabilities" from its own desktop broker and codec evidence,
// and its user approves through the helper's standard input.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec-preparation/video_decode_session.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "platform/user_defaults.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/network_namespace.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using test::NetworkNamespace;

platform::MainTask<> finished() { co_return; }

class PlayerMediaRealHost : public ::testing::Test {
 protected:
  void inNamespace(const std::function<void()>& body) {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
    const NetworkNamespace where;
    core::test::runInNamespace(where.name(), [&] {
      platform::TestMainQueue mainQueue;
      queue = &mainQueue;
      test::ChildProcess child(ZYL_TEST_HOST_PEER, {"--codecs", "proven"}, {}, true);
      host = &child;
      const Json ready = awaitEvent("ready");
      ASSERT_FALSE(ready.empty()) << "the host peer never came up";
      hostPort = ready.at("controlPort");
      body();
      if (sessions) {
        for (const auto& id : sessions->ids()) sessions->dispose(*sessions->context(id));
        pump([] { return false; }, 200ms);
        sessions.reset();
      }
      if (peer) {
        peer->cancel();
        pump([&] { return !peer->running(); });
        peer.reset();
      }
      child.write("quit\n");
      EXPECT_TRUE(awaitEvent("quit").contains("event"));
      EXPECT_EQ(child.wait(10s), 0);
      host = nullptr;
      queue = nullptr;
    });
  }

  // Pairs with the host, its user granting mouse and keyboard.
  DesktopTarget paired() {
    PlayerComputer computer;
    computer.id = "computer-1";
    computer.name = "Studio";
    computer.address = "127.0.0.1";
    computer.platform = "linux";
    computer.controlPort = hostPort;
    std::optional<DesktopTarget> target;
    peer = PlayerPeerConnection::create(computer, defaults, std::string(PlayerPeerConnection::kPlayerNamespace),
                                        folder.path() / "Desktop", [](const std::string&) {},
                                        [](const std::string&) {});
    peer->connect({}, [&target](const DesktopTarget& made) { target = made; });
    EXPECT_FALSE(awaitEvent("request").empty());
    host->write("decide accept 3\n");
    EXPECT_TRUE(pump([&] { return !peer->running(); }));
    if (!target) throw std::runtime_error("no pairing");
    return *target;
  }

  // A manager whose only scripted step is the player's own listener, which
  // belongs to a later part of the player; decoders are the codec layer's.
  void manage() {
    sessions = DesktopSessions::create(28014);
    sessions->steps.startLocal = [](auto, auto, auto) { return finished(); };
    sessions->decoderCapabilities = [](std::int64_t width, std::int64_t height, std::int64_t fps, bool) {
      return core::ZYLReceiverMediaCapabilities(codec::decoderAvailable(codec::SessionCodec::h264),
                                                codec::decoderAvailable(codec::SessionCodec::hevc),
                                                codec::decoderAvailable(codec::SessionCodec::av1), false, false,
                                                width, height, fps, 2, false, true);
    };
    sessions->changed = [this](const std::string&, const std::string& text) { changes.push_back(text); };
    sessions->mainScreen = [] { return std::optional<DisplayInfo>(DisplayInfo{60, 1920, 1080, 1}); };
  }

  // Runs the road until the host's approval is taken. A paired player needs
  // no consent for its own desktop, so the host approves at once; what
  // follows approval (the native stream) belongs to later parts.
  void approve(const DesktopTarget& target, std::optional<PlayerStreamingPreferences> preferences) {
    manage();
    DesktopSessions::Record approved;
    sessions->steps.observe = [&approved](DesktopSessions::Record record, auto) {
      approved = std::move(record);
      return finished();
    };
    sessions->request(target, smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"), preferences,
                      std::nullopt);
    ASSERT_TRUE(pump([&] { return approved || !changes.empty(); }));
    ASSERT_TRUE(approved) << changes.back();
    ASSERT_TRUE(approved->media);
    EXPECT_EQ(approved->engine, host::ZYLStreamEngine::native);
    EXPECT_EQ(approved->source.value("id", ""), "default");
    EXPECT_LE(approved->media->width, approved->source.value("width", 0));
    EXPECT_EQ(approved->media->fps, 60);
    EXPECT_NE(approved->media->codec, "auto");
    ASSERT_TRUE(approved->decoder);
    EXPECT_EQ(approved->decoder->h264Supported, codec::decoderAvailable(codec::SessionCodec::h264));
    EXPECT_EQ(approved->availableExtras, 4);
    EXPECT_NE(approved->extensionPort, 0);
    EXPECT_FALSE(approved->sessionID.empty());
    ASSERT_TRUE(approved->grant);
    EXPECT_EQ(approved->grant->value("status", ""), "approved");
    EXPECT_EQ(approved->grant->at("source"), approved->source);
  }

  bool pump(const std::function<bool()>& done, std::chrono::milliseconds within = 30s) {
    return test::pumpUntil(*queue, done, within);
  }

  Json awaitEvent(const std::string& name) { return test::awaitHostEvent(*host, queue, name); }

  test::TempFolder folder;
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string()};
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  test::ScopedEnvironment cache{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
  platform::UserDefaults defaults{"com.zyl.test.player", folder.path() / "defaults"};
  platform::TestMainQueue* queue = nullptr;
  test::ChildProcess* host = nullptr;
  std::uint16_t hostPort = 0;
  std::shared_ptr<PlayerPeerConnection> peer;
  std::shared_ptr<DesktopSessions> sessions;
  std::vector<std::string> changes;
};

TEST_F(PlayerMediaRealHost, ARequestWithPreferencesRunsFromTheSnapshotToApproval) {
  inNamespace([&] { approve(paired(), PlayerStreamingPreferences{}); });
}

TEST_F(PlayerMediaRealHost, ARequestWithoutPreferencesRunsFromTheSnapshotToApproval) {
  inNamespace([&] { approve(paired(), std::nullopt); });
}

}  // namespace
}  // namespace zyl::player
