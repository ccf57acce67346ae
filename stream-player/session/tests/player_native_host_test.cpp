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
#include <tuple>
#include <utility>
#include <vector>

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = platform::Json;
using Record = DesktopSessions::Record;

constexpr std::uint16_t kListenerPort = 28001;

using test::keyRecord;
Json button(bool down) { return Json{{"kind", "button"}, {"button", 0}, {"down", down}}; }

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

// The host's answer to "connectionCapabilities" is the same for every
// session of a run (same display, settings and codec evidence): asked once.
DesktopSessions::Task<Json> onceAskedCapabilities(std::shared_ptr<DesktopSessions> sessions,
                                                  std::shared_ptr<std::optional<Json>> answer, Record record,
                                                  Json document, std::optional<platform::Nanoseconds> deadline) {
  const bool capabilities = document.value("command", "") == "connectionCapabilities";
  if (capabilities && *answer) co_return **answer;
  Json reply = co_await sessions->lanControl(std::move(record), std::move(document), deadline);
  if (capabilities) *answer = reply;
  co_return reply;
}

class PlayerNativeRealHost : public test::RealHostSessionTest {
 protected:
  // `consent`: "ask" makes the host's user approve each request.
  void inNamespace(const std::function<void()>& body, const std::string& consent = "ask") {
    withHostPeer({"--engine", "real", "--input-log", inputLog.string(), "--codecs", "proven", "--local-consent",
                  consent,
                  "--receiver-port", std::to_string(kListenerPort),
                  // The port the host names to players for the extension channel.
                  "--input-port", "48302"},
                 body, [&] { releaseSessions(); });
  }

  void manage() {
    sessions = DesktopSessions::create(kListenerPort);
    sessions->listenAddress = "127.0.0.1";
    sessions->decoderCapabilities = test::realDecoders;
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

  std::vector<Json> logged() const { return test::loggedInput(inputLog); }

  // Requests a session of `target` and has the host approve it: its record,
  // or none after a failure.
  Record approvedSession(const DesktopTarget& target) {
    sessions->request(target, smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                      PlayerStreamingPreferences{}, std::nullopt);
    if (awaitEvent("desktopRequest").empty()) {
      ADD_FAILURE() << "no desktop request; " << (changes.empty() ? "" : changes.back());
      return nullptr;
    }
    host->write("approve\n");
    if (awaitEvent("desktopDecided").empty()) {
      ADD_FAILURE() << "never decided";
      return nullptr;
    }
    return sessions->context(target.computer.id);
  }

  std::filesystem::path inputLog = folder.path() / "input.log";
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
    Record record = approvedSession(target);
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
    features->input(keyRecord(30, true));
    std::optional<double> inputToLog;
    ASSERT_TRUE(pump([&] {
      if (!logged().empty() && !inputToLog) inputToLog = millisecondsSince(typed);
      return inputToLog.has_value();
    })) << "no input reached the host";
    features->input(keyRecord(30, false));
    features->input(keyRecord(48, true));
    features->input(keyRecord(48, false));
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

// A host that removed the player hangs up on its status requests without
// an answer (as on anything from a device it no longer trusts): the session
// ends as revoked instead of waiting on a stream that no longer comes.
TEST_F(PlayerNativeRealHost, ASessionWhoseHostRemovesThePlayerEndsRevoked) {
  inNamespace([&] {
    const DesktopTarget target = paired();
    manage();
    const std::string id = target.computer.id;
    Record record = approvedSession(target);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(pump([&] { return record->active || !endings.empty(); })) << (changes.empty() ? "" : changes.back());
    ASSERT_TRUE(endings.empty());

    host->write("revoke\n");
    ASSERT_FALSE(awaitEvent("revoked").empty());
    ASSERT_TRUE(pump([&] { return !endings.empty(); })) << (changes.empty() ? "" : changes.back());
    EXPECT_EQ(endings, (std::vector<std::pair<std::string, std::string>>{{id, "revoked"}}));
    EXPECT_EQ(changes.back(), "Akses berakhir");
    EXPECT_EQ(sessions->context(id), nullptr);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), "Status belum diketahui"), 0);
  });
}

// The player binds its input channel the moment the stream is ready, which
// may be before the host has heard that its engine started: every session
// must still get its input.
TEST_F(PlayerNativeRealHost, AHundredSessionsInARowEachTakeInputFromTheirFirstFrame) {
  constexpr int kSessions = 100;
  inNamespace([&] {
    const DesktopTarget target = paired();
    manage();
    // The decoders are probed once: the sessions here are about input.
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t, bool>, core::ZYLReceiverMediaCapabilities> probed;
    sessions->decoderCapabilities = [&probed](std::int64_t width, std::int64_t height, std::int64_t fps, bool hdr) {
      const auto key = std::tuple(width, height, fps, hdr);
      if (!probed.contains(key)) probed.emplace(key, test::realDecoders(width, height, fps, hdr));
      return probed.at(key);
    };
    sessions->steps.control = [this, answer = std::make_shared<std::optional<Json>>()](Record record, Json document,
                                                                                     auto deadline) {
      return onceAskedCapabilities(sessions, answer, std::move(record), std::move(document), deadline);
    };
    const std::string id = target.computer.id;
    int withInput = 0;
    const auto started = Clock::now();
    for (int round = 0; round < kSessions; ++round) {
      features.reset();
      const std::size_t pressesBefore = pressesOf(logged()).size();
      sessions->request(target, smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                        PlayerStreamingPreferences{}, std::nullopt);
      ASSERT_TRUE(pump([&] { return (features && features->isReady()) || endings.size() > std::size_t(round); }))
          << "session " << round << ": no input channel; " << (changes.empty() ? "" : changes.back());
      ASSERT_EQ(endings.size(), std::size_t(round)) << "session " << round << " ended " << endings.back().second;
      ASSERT_EQ(run(features->capture()), "ok") << "session " << round;
      features->input(keyRecord(30, true));
      features->input(keyRecord(30, false));
      if (pump([&] { return pressesOf(logged()).size() >= pressesBefore + 2; }, 10s)) ++withInput;
      else ADD_FAILURE() << "session " << round << ": no input reached the host; captured " << features->isCaptured()
                         << ", " << (changes.empty() ? "" : changes.back());

      sessions->stop(id);
      ASSERT_TRUE(pump([&] { return endings.size() == std::size_t(round) + 1; }))
          << "session " << round << " never stopped; " << (changes.empty() ? "" : changes.back());
      ASSERT_EQ(endings.back(), (std::pair<std::string, std::string>{id, "stopped"}));
    }
    EXPECT_EQ(withInput, kSessions);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), "Status belum diketahui"), 0);
    std::cout << "[ figure ] " << withInput << " of " << kSessions << " sessions took input, "
              << millisecondsSince(started) / kSessions << " ms per session\n";
  }, "auto");
}

}  // namespace
}  // namespace zyl::player
