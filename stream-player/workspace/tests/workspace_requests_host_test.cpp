// A first local stream from the workspace to the real host service in
// another process, inside a network namespace of the test's own: the
// workspace inspects an unpaired computer, asks its first-stream question,
// the host's user accepts the stream and approves the session, and the
// session window opens; the pairing's device id outlives the workspace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/gamepad/fake_gamepad.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "stream-player/workspace/tests/support/recording_windows.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;

constexpr std::uint16_t kListenerPort = 28001;

PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> noHosts() { co_return core::ZYLDiscoverySnapshot{}; }

class WorkspaceRequestsRealHost : public test::RealHostSessionTest {
 protected:
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }

  void inNamespace(const std::function<void()>& body) {
    withHostPeer({"--engine", "real", "--codecs", "proven", "--local-consent", "ask", "--control-port", "48301",
                  "--receiver-port", std::to_string(kListenerPort), "--input-port", "48302"},
                 body, [&] {
                   for (const auto& made : made_) made->shutdown();
                   pump([] { return false; }, 200ms);
                   made_.clear();
                 });
  }

  // A workspace over the test's defaults with its own listener on the
  // fixed port, decoding with the real decoders.
  std::shared_ptr<PlayerWorkspace> workspace() {
    auto made = PlayerWorkspace::create(false, PlayerWorkspace::suite(false, folder.path() / "suite"), kListenerPort,
                                        noHosts, [] {});
    made->windows = windows;
    made->gamepads = std::make_shared<platform::gamepad::FakeGamepadSystem>();
    made->desktop->listenAddress = "127.0.0.1";
    made->desktop->decoderCapabilities = test::realDecoders;
    made->desktop->mainScreen = [] { return std::optional<DisplayInfo>(DisplayInfo{60, 1920, 1080, 1}); };
    made_.push_back(made);
    return made;
  }
  static std::string result(const PlayerWorkspace& workspace, const std::string& id) {
    const auto& results = *workspace.results.current();
    const auto found = results.find(id);
    return found == results.end() ? "<none>" : found->second;
  }

  std::shared_ptr<RecordingPlayerWindows> windows = std::make_shared<RecordingPlayerWindows>();
  std::vector<std::shared_ptr<PlayerWorkspace>> made_;
};

TEST_F(WorkspaceRequestsRealHost, AFirstStreamAskedAndApprovedOpensTheSessionWindow) {
  inNamespace([&] {
    const std::string hostID = ready.at("hostId");
    const std::string hostKey = ready.at("hostKey");
    auto player = workspace();
    const std::string id = player->addComputer("Studio", "127.0.0.1", "Linux");
    player->showRequest(id);
    EXPECT_EQ(result(*player, id), "Waiting");

    // Inspected: the question names the host by its key, with no controller connected.
    const std::string questionKey = "local-first:" + id;
    ASSERT_TRUE(pump([&] { return windows->isOpen(questionKey); })) << result(*player, id);
    const auto& question = windows->opened.back().content.question;
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->name, "Studio");
    EXPECT_EQ(question->key, hostKey);
    EXPECT_EQ(question->available, 7);
    EXPECT_EQ(question->preselected, 3);
    EXPECT_EQ(question->profile, PlayerStreamingPreferences{}.summary());
    question->decide(3);
    EXPECT_FALSE(windows->isOpen(questionKey));

    const Json asked = awaitEvent("request");
    ASSERT_FALSE(asked.empty()) << "the host was never asked; " << result(*player, id);
    EXPECT_EQ(asked.value("command", ""), "requestFirstStream");
    EXPECT_EQ(asked.value("inputs", -1), 3);
    ASSERT_TRUE(pump([&] { return result(*player, id) == "Waiting for Host"; })) << result(*player, id);
    host->write("decide accept\n");
    ASSERT_FALSE(awaitEvent("decided").empty());

    // Accepted: the target goes to the desktop sessions, whose host asks its user.
    ASSERT_FALSE(awaitEvent("desktopRequest").empty()) << result(*player, id);
    const auto record = player->desktop->context(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->target.hostID, hostID);
    EXPECT_EQ(record->target.computer.id, id);
    EXPECT_EQ(record->target.fingerprint, hostKey);
    ASSERT_TRUE(record->target.firstConsent.has_value());
    EXPECT_EQ(record->target.firstConsent->inputs, 3);
    const auto& computers = *player->computers.current();
    ASSERT_EQ(computers.size(), 1u);
    EXPECT_EQ(computers[0].verifiedDeviceID, hostID);

    host->write("approve\n");
    ASSERT_FALSE(awaitEvent("desktopDecided").empty());
    ASSERT_TRUE(pump([&] { return windows->isOpen(PlayerWorkspace::sessionKey(id)); }, 60s))
        << "no session window; " << result(*player, id);
    EXPECT_TRUE(player->state.current()->sessions.contains(id));
    ASSERT_TRUE(player->peers.contains(id)) << "the connection stays for the next request";
    EXPECT_EQ(*player->peers.at(id)->phase().current(), PlayerPeerConnection::Phase::complete);

    // The catalog was saved with the host's id: a new workspace reads it back.
    auto restarted = PlayerWorkspace::create(false, PlayerWorkspace::suite(false, folder.path() / "suite"), 0,
                                             noHosts, [] {});
    made_.push_back(restarted);
    ASSERT_EQ(restarted->computers.current()->size(), 1u);
    EXPECT_EQ(restarted->computers.current()->front().verifiedDeviceID, hostID);
  });
}

}  // namespace
}  // namespace zyl::player
