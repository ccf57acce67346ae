// Two sessions over the real libzyl_webrtc, with the receipts the build
// wrote, loaded by an executable linked the way the application is. Runs in
// a private network namespace (only loopback): the player offers, the host
// answers, both become "ready", and a pinned TLS control request crosses a
// "control" stream the player opened.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "smart-client/library/smart_module.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "smart-client/session/smart_session.hpp"
#include "smart-client/session/tests/session_harness.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "smart-client/streams/tests/support/test_identity.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::Recorder;
using zyl::test::smart::IdentityKind;
using zyl::test::smart::sharedIdentity;

// Hands each side's descriptions and candidates to the other.
void relay(Recorder& from, const std::shared_ptr<ZYLSmartSession>& to) {
  from.hook = [to = std::weak_ptr<ZYLSmartSession>(to)](const Json& event) {
    const auto name = event.value("event", "");
    if (name != "description" && name != "candidate") return;
    if (const auto session = to.lock()) session->signal(event);
  };
}

std::shared_ptr<ZYLSmartSession> make(const char* role, Recorder& recorder) {
  auto config = test::localConfig(role);
  // The peer library builds its codec factories from these.
  config["video_formats"] = Json::array({{{"name", "H264"},
                                          {"parameters",
                                           {{"profile-level-id", "640c1f"},
                                            {"packetization-mode", "1"},
                                            {"level-asymmetry-allowed", "1"}}}}});
  return ZYLSmartSession::create(std::move(config), test::testScopes(), ZYLSmartFence::make(), ZYLSmartOutputs{},
                                 [] { return true; }, {}, recorder.eventHandler(), recorder.streamHandler());
}

// The build folder, as the prefix of its own zyl-stream, holds both
// libraries where an installation does, with receipts they pass.
TEST(RealSession, TheBuildFolderLoadsBothLibrariesAsAnInstallationDoes) {
  const zyl::test::ScopedEnvironment root("ZYL_BUNDLE_ROOT", BUILD_FOLDER);
  const ZYLSmartModule module;
  EXPECT_NE(module.api(), nullptr);
  EXPECT_NE(module.signaling(), nullptr);
}

TEST(RealSession, TwoSessionsBecomeReadyAndRunAPinnedControlRequest) {
  test::LibraryBundle bundle;
  bundle.install(test::Library::webrtc, REAL_WEBRTC, std::filesystem::path(REAL_RECEIPTS) / "sdk-manifest.json");
  bundle.install(test::Library::signaling, REAL_SIGNALING,
                 std::filesystem::path(REAL_RECEIPTS) / "signaling-manifest.json");
  const ZYLSmartModule module;

  Recorder hostEvents;
  Recorder playerEvents;
  const auto host = make("host", hostEvents);
  const auto player = make("player", playerEvents);
  relay(playerEvents, host);
  relay(hostEvents, player);

  player->offer(false);
  ASSERT_TRUE(hostEvents.waitForName("ready")) << ::testing::PrintToString(hostEvents.names());
  ASSERT_TRUE(playerEvents.waitForName("ready")) << ::testing::PrintToString(playerEvents.names());
  EXPECT_TRUE(host->ready());
  EXPECT_TRUE(player->ready());
  for (const auto& event : playerEvents.events()) {
    if (event.at("event") == "ready") {
      EXPECT_EQ(event.at("route"), "direct");
    }
  }

  // Before any binding, the control stream is the one kind that opens.
  const auto playerStream = player->openStream("control");
  for (int i = 0; i < 10'000 && hostEvents.streams().empty(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(hostEvents.streams().empty());
  const auto hostStream = hostEvents.streams().front();

  const auto& hostIdentity = sharedIdentity(IdentityKind::device, 1);
  const auto& playerIdentity = sharedIdentity(IdentityKind::device, 0);
  ZYLSmartTLSChannel server(hostStream, hostIdentity.identity, playerIdentity.fingerprint, true, "player",
                            ZYLSmartFence::make());
  ZYLSmartTLSChannel client(playerStream, playerIdentity.identity, hostIdentity.fingerprint, false, "host",
                            ZYLSmartFence::make());
  auto served = std::async(std::launch::async, [&] {
    server.start();
    const Json request = ZYLSmartControl::line(server, 16'384);
    const std::string reply = platform::writeJsonSorted(Json{{"ok", true}, {"asked", request.at("op")}}) + "\n";
    server.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
    return request;
  });
  const Json reply = ZYLSmartControl::request(Json{{"op", "status"}}, client);
  EXPECT_EQ(served.get(), (Json{{"op", "status"}}));
  EXPECT_EQ(reply, (Json{{"ok", true}, {"asked", "status"}}));
  EXPECT_EQ(server.peerFingerprint(), playerIdentity.fingerprint);
  EXPECT_EQ(client.peerFingerprint(), hostIdentity.fingerprint);

  player->close();
  host->close();
  EXPECT_TRUE(playerEvents.waitForName("closed:rtc_closed"));
  EXPECT_TRUE(hostEvents.waitForName("closed:rtc_closed"));
}

}  // namespace
}  // namespace zyl::smart
