// A native desktop session end to end, in a network namespace of the
// test's own: the real host service in another process (its broker, the
// real engine worker on the synthetic screen and its input server, which
// logs input instead of injecting it) and the player's session manager
// with its own listener, which the host calls back once its user approves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec-preparation/video_decode_session.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "platform/user_defaults.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/extension_features.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/network_namespace.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = platform::Json;
using Record = DesktopSessions::Record;
using test::NetworkNamespace;

constexpr std::uint16_t kListenerPort = 28001;

Json key(int scan, bool down) { return Json{{"kind", "key"}, {"scan", scan}, {"extended", false}, {"down", down}}; }
Json button(bool down) { return Json{{"kind", "button"}, {"button", 0}, {"down", down}}; }

platform::MainTask<> observe(platform::MainTask<> task, std::shared_ptr<std::string> outcome) {
  try {
    co_await task;
    *outcome = "ok";
  } catch (...) {
    *outcome = "failed";
  }
}

// A logged button press or release: its button and whether it went down.
std::optional<std::pair<std::string, bool>> buttonOf(const Json& event) {
  if (event.value("kind", "") != "mouse") return std::nullopt;
  switch (event.value("type", 0)) {
    case 1: return std::pair<std::string, bool>{"left", true};
    case 2: return std::pair<std::string, bool>{"left", false};
    case 3: return std::pair<std::string, bool>{"right", true};
    case 4: return std::pair<std::string, bool>{"right", false};
    case 25: return std::pair<std::string, bool>{"other", true};
    case 26: return std::pair<std::string, bool>{"other", false};
    default: return std::nullopt;
  }
}

// Keys and buttons as they went down and up at the host, in order.
std::vector<std::pair<std::string, bool>> pressesOf(const std::vector<Json>& events) {
  std::vector<std::pair<std::string, bool>> presses;
  for (const auto& event : events) {
    if (event.value("kind", "") == "key")
      presses.emplace_back("key " + std::to_string(event.value("keyCode", -1)), event.value("down", false));
    if (const auto press = buttonOf(event)) presses.push_back(*press);
  }
  return presses;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class PlayerNativeRealHost : public ::testing::Test {
 protected:
  void inNamespace(const std::function<void()>& body) {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
    const NetworkNamespace where;
    core::test::runInNamespace(where.name(), [&] {
      platform::TestMainQueue mainQueue;
      queue = &mainQueue;
      test::ChildProcess child(ZYL_TEST_HOST_PEER,
                               {"--engine", "real", "--input-log", inputLog.string(), "--codecs", "proven",
                                "--local-consent", "ask", "--receiver-port", std::to_string(kListenerPort),
                                // The port the host names to players for the extension channel.
                                "--input-port", "48302"},
                               {}, true);
      host = &child;
      const Json ready = awaitEvent("ready");
      ASSERT_FALSE(ready.empty()) << "the host peer never came up";
      hostPort = ready.at("controlPort");
      body();
      if (sessions) {
        for (const auto& id : sessions->ids()) sessions->dispose(*sessions->context(id));
        sessions->shutdown();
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

  void manage() {
    sessions = DesktopSessions::create(kListenerPort);
    sessions->listenAddress = "127.0.0.1";
    sessions->decoderCapabilities = [](std::int64_t width, std::int64_t height, std::int64_t fps, bool) {
      return core::ZYLReceiverMediaCapabilities(codec::decoderAvailable(codec::SessionCodec::h264),
                                                codec::decoderAvailable(codec::SessionCodec::hevc),
                                                codec::decoderAvailable(codec::SessionCodec::av1), false, false,
                                                width, height, fps, 2, false, true);
    };
    sessions->mainScreen = [] { return std::optional<DisplayInfo>(DisplayInfo{60, 1920, 1080, 1}); };
    // The request's own document marks the start of the first figure.
    sessions->steps.control = [this](Record record, Json document, auto deadline) {
      if (document.value("command", "") == "requestSession" && !requested) requested = Clock::now();
      return sessions->lanControl(std::move(record), std::move(document), deadline);
    };
    sessions->ready = [this](const std::string& id, const std::string& name) { readies.emplace_back(id, name); };
    sessions->changed = [this](const std::string&, const std::string& text) { changes.push_back(text); };
    sessions->ended = [this](const std::string& id, const std::string& status) { endings.emplace_back(id, status); };
    sessions->featuresChanged = [this](const std::string&, std::shared_ptr<SessionFeatures> made) {
      if (auto held = std::dynamic_pointer_cast<ExtensionFeatures>(made)) features = held->extensions;
    };
  }

  std::string run(platform::MainTask<> task) {
    auto outcome = std::make_shared<std::string>("pending");
    auto watching = observe(std::move(task), outcome);
    pump([&] { return *outcome != "pending"; });
    return *outcome;
  }

  std::vector<Json> logged() const {
    std::vector<Json> events;
    std::ifstream file(inputLog);
    for (std::string line; std::getline(file, line);) {
      const Json event = Json::parse(line, nullptr, false);
      if (event.is_object()) events.push_back(event);
    }
    return events;
  }

  bool pump(const std::function<bool()>& done, std::chrono::milliseconds within = 30s) {
    return test::pumpUntil(*queue, done, within);
  }
  Json awaitEvent(const std::string& name) { return test::awaitHostEvent(*host, queue, name); }

  test::TempFolder folder;
  std::filesystem::path inputLog = folder.path() / "input.log";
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
  std::optional<Clock::time_point> requested;
  std::shared_ptr<DesktopExtensions> features;
  std::vector<std::pair<std::string, std::string>> readies;
  std::vector<std::string> changes;
  std::vector<std::pair<std::string, std::string>> endings;
};

TEST_F(PlayerNativeRealHost, TheHostCallsBackStreamsAndTakesInputUntilTheStop) {
  inNamespace([&] {
    const DesktopTarget target = paired();
    manage();
    const std::string id = target.computer.id;
    sessions->request(target, smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                      PlayerStreamingPreferences{}, std::nullopt);
    ASSERT_FALSE(awaitEvent("desktopRequest").empty()) << (changes.empty() ? "" : changes.back());
    host->write("approve\n");
    ASSERT_FALSE(awaitEvent("desktopDecided").empty());

    Record record = sessions->context(id);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(pump([&] { return record->presentation->frame.current() != nullptr || !endings.empty(); }))
        << "no frame; " << (changes.empty() ? "" : changes.back());
    ASSERT_TRUE(requested.has_value());
    const double firstFrame = millisecondsSince(*requested);
    ASSERT_TRUE(endings.empty()) << "the session ended " << endings.front().second;
    EXPECT_TRUE(record->active);
    EXPECT_EQ(readies, (std::vector<std::pair<std::string, std::string>>{{id, record->source.value("name", "")}}));
    EXPECT_FALSE(record->presentation->mediaSummary.current()->empty());

    ASSERT_TRUE(pump([&] { return features && features->isReady(); })) << "the features never started";
    ASSERT_EQ(run(features->capture()), "ok");
    const auto typed = Clock::now();
    features->input(key(30, true));
    std::optional<double> inputToLog;
    ASSERT_TRUE(pump([&] {
      if (!logged().empty() && !inputToLog) inputToLog = millisecondsSince(typed);
      return inputToLog.has_value();
    })) << "no input reached the host";
    features->input(key(30, false));
    features->input(key(48, true));
    features->input(key(48, false));
    features->input(button(true));
    features->input(button(false));
    ASSERT_TRUE(pump([&] { return pressesOf(logged()).size() >= 6; })) << "the click never arrived";
    const auto presses = pressesOf(logged());
    const std::string a = presses[0].first;
    const std::string b = presses[2].first;
    EXPECT_NE(a, b);
    EXPECT_EQ(presses, (std::vector<std::pair<std::string, bool>>{
                           {a, true}, {a, false}, {b, true}, {b, false}, {"left", true}, {"left", false}}));

    sessions->stop(id);
    ASSERT_TRUE(pump([&] { return !endings.empty(); })) << (changes.empty() ? "" : changes.back());
    EXPECT_EQ(endings, (std::vector<std::pair<std::string, std::string>>{{id, "stopped"}}));
    EXPECT_EQ(sessions->context(id), nullptr);
    EXPECT_EQ(readies.size(), 1u) << "ready is reported once";
    // Nothing is left held at the host: every key and button that went
    // down came up again.
    std::map<std::string, bool> held;
    for (const auto& [name, down] : pressesOf(logged())) held[name] = down;
    for (const auto& [name, down] : held) EXPECT_FALSE(down) << name << " is still held";

    std::cout << "[ figure ] requestSession to first frame: " << firstFrame << " ms; input() to the host's log: "
              << *inputToLog << " ms\n";
  });
}

}  // namespace
}  // namespace zyl::player
