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

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;

platform::MainTask<> finished() { co_return; }

class PlayerMediaRealHost : public test::RealHostSessionTest {
 protected:
  void inNamespace(const std::function<void()>& body) {
    withHostPeer({"--codecs", "proven"}, body, [&] { releaseSessions(); });
  }

  // A manager whose only scripted step is the player's own listener, which
  // belongs to a later part of the player; decoders are the codec layer's.
  void manage() {
    sessions = DesktopSessions::create(28014);
    sessions->steps.startLocal = [](auto, auto, auto) { return finished(); };
    sessions->decoderCapabilities = test::realDecoders;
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
