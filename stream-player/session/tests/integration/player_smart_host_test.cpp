// Local smart sessions against the real host service in another process,
// both inside a network namespace of the test's own and both running the
// WebRTC library this build made: the host approves a paired player at
// once, captures a synthetic screen and encodes it; the player decodes it,
// starts its desktop extensions over the session, and ends the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/session/tests/integration/real_libraries.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;

platform::MainTask<> finished() { co_return; }

using test::keyRecord;

class PlayerSmartRealHostInNetns : public test::RealHostSessionTest {
 protected:
  // Runs `body` inside a fresh namespace with the host peer serving smart
  // sessions there; `extra` adds to its arguments.
  void inNamespace(const std::vector<std::string>& extra, const std::function<void()>& body) {
    if (!std::filesystem::exists(ZYL_REAL_WEBRTC))
      GTEST_SKIP() << "libzyl_webrtc.so is not built (" << ZYL_REAL_WEBRTC << ")";
    smart::test::LibraryBundle bundle;
    test::installRealLibraries(bundle);
    std::vector<std::string> arguments{"--engine", "real", "--local-engine", "smart"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    withHostPeer(
        arguments,
        [&] {
          ASSERT_TRUE(ready.value("smart", false)) << "the host peer could not load the WebRTC library";
          body();
        },
        [&] { releaseSessions(); });
  }

  // A manager whose only scripted step is the player's own listener, which
  // smart sessions do not use; sound goes nowhere.
  void manage() {
    sessions = test::realSessions(28015, changes, endings, readies);
    sessions->steps.startLocal = [](auto, auto, auto) { return finished(); };
  }

  // Requests a smart session and runs it to its first decoded picture;
  // prints the time from "requestSession" to that picture.
  Record firstFrame(const DesktopTarget& target) {
    manage();
    sessions->request(target, smart::DesktopMediaProfile(1280, 720, 30, 8, "normal", "auto"), std::nullopt,
                      std::nullopt);
    Record record = sessions->context(target.computer.id);
    EXPECT_NE(record, nullptr);
    if (!record) return nullptr;
    std::optional<std::chrono::steady_clock::time_point> submitted;
    const bool shown = pump([&] {
      if (!submitted && record->requestSubmitted) submitted = std::chrono::steady_clock::now();
      return !readies.empty() || !endings.empty() || sessions->context(target.computer.id) != record;
    });
    EXPECT_TRUE(shown) << "no picture within 30 s; last status: " << (changes.empty() ? "none" : changes.back());
    EXPECT_TRUE(endings.empty()) << "the session ended " << endings[0].second;
    if (readies.empty()) return nullptr;
    EXPECT_EQ(record->engine, host::ZYLStreamEngine::smart);
    if (submitted) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 *submitted);
      std::printf("requestSession to the first frame: %lld ms\n", static_cast<long long>(elapsed.count()));
    }
    return record;
  }

  // Stops the session and waits for the host's word.
  void stopped(const std::string& id) {
    sessions->stop(id);
    ASSERT_TRUE(pump([&] { return !endings.empty(); })) << "the stop was never confirmed";
    EXPECT_EQ(endings, (std::vector<std::pair<std::string, std::string>>{{id, "stopped"}}));
    EXPECT_EQ(sessions->context(id), nullptr);
  }

  std::vector<std::string> changes;
  std::vector<std::pair<std::string, std::string>> endings;
  std::vector<std::string> readies;
};

using test::loggedKeys;

TEST_F(PlayerSmartRealHostInNetns, ASessionIsApprovedShowsDecodedPicturesAndEndsOnTheHostsWord) {
  inNamespace({}, [&] {
    const DesktopTarget target = paired();
    const Record record = firstFrame(target);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(readies, std::vector<std::string>{ready.at("source").value("name", "Monitor utama")});
    const auto summary = record->presentation->mediaSummary.current();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->rfind("ZYL Smart Engine · ", 0), 0U) << *summary;
    EXPECT_GE(framesShown(record, 5, 10s), 5U) << "pictures stopped after the first";
    // Decoded at the size the session asked for.
    const auto frame = record->presentation->frame.current();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(record->media.has_value());
    EXPECT_EQ(frame->width(), record->media->width);
    EXPECT_EQ(frame->height(), record->media->height);
    stopped(target.computer.id);
    EXPECT_EQ(readies.size(), 1U);
  });
}

TEST_F(PlayerSmartRealHostInNetns, TypedKeysReachTheHostOverTheExtensionStreamAndAStopLeavesNoneDown) {
  const auto log = folder.path() / "input.jsonl";
  inNamespace({"--input-log", log.string()}, [&] {
    const DesktopTarget target = paired();
    const Record record = firstFrame(target);
    ASSERT_NE(record, nullptr);
    // The first picture started them, in the same delivery.
    const auto extensions = capturedOverSession(record);
    ASSERT_NE(extensions, nullptr);

    // Five keys typed, then one held down.
    for (int scan = 16; scan < 21; ++scan) {
      extensions->input(keyRecord(scan, true));
      extensions->input(keyRecord(scan, false));
    }
    extensions->input(keyRecord(30, true));
    ASSERT_TRUE(pump([&] { return loggedKeys(log).size() >= 11; })) << "the keys never reached the host";
    // Q, W, E, R and T typed in order, then A held.
    const std::vector<std::pair<int, bool>> expected{{12, true}, {12, false}, {13, true}, {13, false}, {14, true},
                                                     {14, false}, {15, true}, {15, false}, {17, true}, {17, false},
                                                     {0, true}};
    EXPECT_EQ(loggedKeys(log), expected);

    stopped(target.computer.id);
    // Whatever the host saw last of each key is a release.
    const auto lastOf = [&] {
      std::map<int, bool> down;
      for (const auto& [code, isDown] : loggedKeys(log)) down[code] = isDown;
      return down;
    };
    EXPECT_TRUE(pump([&] {
      const auto down = lastOf();
      return std::none_of(down.begin(), down.end(), [](const auto& entry) { return entry.second; });
    }, 10s)) << "a key stayed down after the stop";
  });
}

}  // namespace
}  // namespace zyl::player
