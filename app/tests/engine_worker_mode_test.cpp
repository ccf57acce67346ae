// The built executable as the engine worker, over the real engine server on
// its fixed media port. Every file the worker keeps stays in the test's
// folder. It looks for no screen, except where a receiver on loopback
// streams from it: then it captures the tests' X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/helpers/taken_port.hpp"
#include "platform/capture/tests/xvfb_test_display.hpp"
#include "platform/capture/x11_screen_source.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-host/engine/engine_server.hpp"
#include "stream-host/engine/tests/helpers/loopback_player.hpp"
#include "stream-host/engine/tests/helpers/stream_profile_fixture.hpp"
#include "stream-host/engine/tests/helpers/worker_lines.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "tests/support/loopback_address.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::host::engine_test::WorkerLines;
using zyl::host::session_test::LoopbackPlayer;
using zyl::platform::Json;
using zyl::test::ScopedEnvironment;

constexpr std::uint16_t kEnginePort = 48300;
constexpr std::uint64_t kReceiverToken = 0x5A594C00000000A1;

class ZylStreamEngineWorker : public testing::Test {
 protected:
  // A worker of an earlier test may still be exiting with the engine's port.
  void SetUp() override {
    ASSERT_TRUE(zyl::app_test::takeLoopbackPort(kEnginePort)) << "the engine's port stays taken";
  }

  static std::string line(const Json& command) { return command.dump() + "\n"; }

  static Json next(WorkerLines& worker) {
    const auto reply = worker.nextLine();
    return reply ? zyl::platform::parseJson(*reply) : Json();
  }

  // The next `count` replies, in the order they came; events in between
  // (the session's status texts) are passed over.
  static std::vector<Json> replies(WorkerLines& worker, std::size_t count,
                                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::vector<Json> seen;
    while (seen.size() < count) {
      const auto text = worker.nextLine(limit);
      if (!text) break;
      auto message = zyl::platform::parseJson(*text);
      if (!message.contains("event")) seen.push_back(std::move(message));
    }
    return seen;
  }

  // A television receiver the host paired with by code, pinned for
  // 127.0.0.1 in the worker's trust store, and the host's fingerprint it
  // pins in turn.
  struct PairedReceiver {
    zyl::test::HostIdentity identity;
    std::string hostFingerprint = zyl::host::ZYLDeviceIdentity(zyl::platform::Keychain()).publicKeyHash();

    PairedReceiver() {
      zyl::host::ZYLTrustStore(zyl::platform::Keychain())
          .authorize("receiver-1", identity.fingerprint(), "127.0.0.1", std::nullopt);
    }
    std::unique_ptr<LoopbackPlayer> dial() const {
      return std::make_unique<LoopbackPlayer>(identity.parameters(hostFingerprint), kEnginePort);
    }
  };

  // A silent stream of the first screen of the X server DISPLAY names.
  static Json receiverProfile(int width, int height, int fps) {
    auto profile = zyl::host::engine_test::streamProfile();
    profile.width = width;
    profile.height = height;
    profile.fps = fps;
    profile.bitrateMbps = width > 1280 ? 20 : 4;
    profile.videoFECPercentage = 20;
    profile.videoCodec = zyl::host::StreamVideoCodec::h264;
    profile.desktopAudioAllowed = false;
    const auto screen = zyl::platform::makeX11ScreenSource(nullptr)->shareableContent(true).displays.at(0);
    profile.source = {zyl::host::StreamSourceMode::display, screen.displayID, {}, {}, {}, "Display 1",
                      screen.width, screen.height};
    return Json(profile);
  }

  // A worker on an X server (the tests' one unless named) with the
  // receiver's token armed for a stream of that size and rate.
  static std::unique_ptr<WorkerLines> armedWorker(const std::string& display = zyl::test::xvfbDisplayName(),
                                                  int width = 320, int height = 180, int fps = 30) {
    const ScopedEnvironment screen("DISPLAY", display);
    auto worker = std::make_unique<WorkerLines>(ZYL_STREAM_EXECUTABLE, std::vector<std::string>{"--engine-worker"});
    EXPECT_EQ(worker->nextLine(), R"({"event":"ready","ok":true})");
    EXPECT_TRUE(worker->write(line({{"id", 1},
                                    {"action", "arm"},
                                    {"token", kReceiverToken},
                                    {"profile", receiverProfile(width, height, fps)}})));
    EXPECT_EQ(replies(*worker, 1), (std::vector<Json>{{{"id", 1}, {"ok", true}}}));
    return worker;
  }

  // Sends the capability and reads the hello: the worker's server then has
  // an active media session.
  static void openSession(LoopbackPlayer& player, int width = 320) {
    player.send(player.capability(kReceiverToken));
    EXPECT_EQ(zyl::core::ZYLHello::parse(player.read(zyl::core::ZYLHello::wireSize)).width(), width);
  }

  // Waits up to 60 s for `frames` more decoded pictures at the player.
  static bool decodes(const LoopbackPlayer& player, std::uint64_t frames) {
    const auto from = player.counts().framesDecoded;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (player.counts().framesDecoded < from + frames && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    return player.counts().framesDecoded >= from + frames;
  }

  zyl::test::TempFolder home;
  ScopedEnvironment homeSetting{"HOME", home.path().string()};
  ScopedEnvironment dataSetting{"XDG_DATA_HOME", (home.path() / "data").string()};
  ScopedEnvironment configSetting{"XDG_CONFIG_HOME", (home.path() / "config").string()};
  ScopedEnvironment keychainSetting{"ZYL_KEYCHAIN_DIR", (home.path() / "keychain").string()};
  ScopedEnvironment displaySetting{"DISPLAY", ":65000"};
};

// Connected but not yet configured (between the key and the capability,
// which the server waits 2 s for), "disarm" leaves the token: the
// capability that follows still opens the session.
TEST_F(ZylStreamEngineWorker, DisarmWhileAReceiverIsConnectedKeepsTheToken) {
  const PairedReceiver receiver;
  const auto worker = armedWorker();
  const auto player = receiver.dial();
  player->readAnnouncement();
  ASSERT_TRUE(worker->write(line({{"id", 2}, {"action", "disarm"}}) + line({{"id", 3}, {"action", "hasArmed"}}) +
                            line({{"id", 4}, {"action", "hasConfigured"}})));
  EXPECT_EQ(replies(*worker, 3), (std::vector<Json>{{{"id", 2}, {"ok", true}},
                                                    {{"id", 3}, {"ok", true}, {"value", true}},
                                                    {{"id", 4}, {"ok", true}, {"value", false}}}));
  openSession(*player);
}

// A recovery probe of an active session answers after its report time, so
// a later "state" is answered first.
TEST_F(ZylStreamEngineWorker, ARecoveryProbeOfAnActiveSessionAnswersAfterALaterCommand) {
  const PairedReceiver receiver;
  const auto worker = armedWorker();
  const auto player = receiver.dial();
  player->readAnnouncement();
  openSession(*player);

  ASSERT_TRUE(worker->write(line({{"id", 10}, {"action", "recovery"}, {"dropEvery", 3}, {"durationSeconds", 1.0}}) +
                            line({{"id", 11}, {"action", "state"}})));
  const auto answers = replies(*worker, 2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], (Json{{"id", 11}, {"ok", true}, {"text", "streaming"}}));
  EXPECT_EQ(answers[1]["id"], 10);
  EXPECT_NE(answers[1]["recovery"]["message"], "Sesi media belum aktif");
}

// Input that ends while a probe of an active session waits for its report
// still ends the worker with 0.
TEST_F(ZylStreamEngineWorker, EndOfInputDuringARecoveryProbeOfAnActiveSessionEndsWithZero) {
  const PairedReceiver receiver;
  const auto worker = armedWorker();
  const auto player = receiver.dial();
  player->readAnnouncement();
  openSession(*player);

  ASSERT_TRUE(worker->write(line({{"id", 10}, {"action", "recovery"}, {"dropEvery", 3}}) +
                            line({{"id", 11}, {"action", "state"}})));
  EXPECT_EQ(replies(*worker, 1), (std::vector<Json>{{{"id", 11}, {"ok", true}, {"text", "streaming"}}}));
  worker->closeInput();
  EXPECT_EQ(worker->exitStatus(std::chrono::seconds(30)), 0);
}

// Peers from two other networks hold connections to the media port and
// never finish their handshakes: a pinned receiver is admitted past them at
// once and streams.
TEST_F(ZylStreamEngineWorker, APinnedReceiverStreamsWhileIdlePeersHoldConnections) {
  const PairedReceiver receiver;
  const auto worker = armedWorker();
  std::vector<zyl::platform::UniqueFd> idle;
  for (const char* source : {"127.0.1.2", "127.0.2.3"}) {
    for (int i = 0; i < 16; ++i) {
      idle.push_back(zyl::test::dialLoopbackFrom(source, kEnginePort));
      // A ClientHello begun, so only the handshake's deadline ends them.
      ASSERT_EQ(::send(idle.back().get(), "\x16", 1, MSG_NOSIGNAL), 1);
    }
  }
  std::this_thread::sleep_for(200ms);  // all of them reached the listener

  const auto player = receiver.dial();
  player->readAnnouncement();
  // Admitted while the idle peers still hold their places (three from each
  // network; each newer one took the place of the oldest): it never waited
  // for their handshakes to run out.
  const auto open = std::count_if(idle.begin(), idle.end(), [](const zyl::platform::UniqueFd& socket) {
    pollfd watched{socket.get(), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 0;
  });
  EXPECT_EQ(open, 2 * static_cast<long>(zyl::host::EngineServer::kAdmission.placesPerAddress));
  openSession(*player);
  player->receiveMedia(kReceiverToken, 2, 320, 180);
  EXPECT_TRUE(decodes(*player, 1)) << "the stream plays";
}

// The whole host at full HD and 60 frames a second: a screen of that size
// whose content keeps changing, on an X server of the test's own, is
// captured, encoded, sealed and sent by the worker, and the player decodes
// it whole, frame after frame.
TEST_F(ZylStreamEngineWorker, StreamsAFullHDScreenAtSixtyFramesASecondThatThePlayerDecodes) {
  const auto server = zyl::test::XvfbServer::start("1920x1080x24");
  ASSERT_TRUE(server) << "no Xvfb";
  const PairedReceiver receiver;
  const auto worker = armedWorker(server->display(), 1920, 1080, 60);
  const auto player = receiver.dial();
  player->readAnnouncement();
  openSession(*player, 1920);
  player->receiveMedia(kReceiverToken, 2, 1920, 1080);

  // A bar moving across a grey screen, redrawn at the stream's rate.
  std::jthread painter([&](std::stop_token stop) {
    ::Display* display = XOpenDisplay(server->display().c_str());
    if (!display) return;
    const ::Window root = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root, 0, nullptr);
    for (unsigned step = 0; !stop.stop_requested(); ++step) {
      XSetForeground(display, gc, 0x202020);
      XFillRectangle(display, root, gc, 0, 0, 1920, 1080);
      XSetForeground(display, gc, 0x30C060 + step % 64);
      XFillRectangle(display, root, gc, static_cast<int>(step * 24 % 1800), 200, 120, 680);
      XSync(display, False);
      std::this_thread::sleep_for(16ms);
    }
    XFreeGC(display, gc);
    XCloseDisplay(display);
  });
  EXPECT_TRUE(decodes(*player, 180)) << player->counts().framesDecoded << " pictures decoded";
  painter = {};
  const auto counts = player->counts();
  EXPECT_EQ(counts.framesCorrupt, 0u);
  EXPECT_GE(counts.keyFrames, 1u);
}

// Whatever else is asked for, the worker runs, answers on its input and
// ends with 0 when its input ends.
TEST_F(ZylStreamEngineWorker, RunsBeforeAnythingElseAndAnswersUntilItsInputEnds) {
  WorkerLines worker(ZYL_STREAM_EXECUTABLE, {"--version", "--engine-worker"});
  EXPECT_EQ(worker.nextLine(), R"({"event":"ready","ok":true})");
  ASSERT_TRUE(worker.write(R"({"id":1,"action":"state"})"
                           "\n"));
  EXPECT_EQ(worker.nextLine(), R"({"id":1,"ok":true,"text":"offline"})");
  worker.closeInput();
  EXPECT_EQ(worker.exitStatus(), 0);
  EXPECT_FALSE(worker.nextLine(0ms));
}

TEST_F(ZylStreamEngineWorker, ATakenMediaPortGivesOneReadyLineAndStatusTwo) {
  const auto taken = zyl::app_test::takeLoopbackPort(kEnginePort);
  WorkerLines worker(ZYL_STREAM_EXECUTABLE, {"--engine-worker"});
  EXPECT_EQ(worker.nextLine(),
            R"({"event":"ready","ok":false,"text":"Port TLS 48300 sedang dipakai atau tidak tersedia"})");
  EXPECT_EQ(worker.exitStatus(), 2);
  EXPECT_FALSE(worker.nextLine(0ms));
}

// Commands reach the server the executable runs: an incomplete one changes
// nothing, and a configured session keeps its token through "disarm".
TEST_F(ZylStreamEngineWorker, CommandsChangeTheServersStateOnlyWhenComplete) {
  const Json profile(zyl::host::engine_test::streamProfile());
  const std::pair<Json, Json> steps[] = {
      {{{"id", 1}, {"action", "configure"}, {"profile", profile}},
       {{"id", 1}, {"ok", false}, {"text", "Profil engine tidak lengkap"}}},
      {{{"id", 2}, {"action", "hasConfigured"}}, {{"id", 2}, {"ok", true}, {"value", false}}},
      {{{"id", 3}, {"action", "state"}}, {{"id", 3}, {"ok", true}, {"text", "offline"}}},
      {{{"id", 4}, {"action", "arm"}, {"token", 5}, {"profile", profile}}, {{"id", 4}, {"ok", true}}},
      {{{"id", 5}, {"action", "state"}}, {{"id", 5}, {"ok", true}, {"text", "available"}}},
      {{{"id", 6}, {"action", "disarm"}}, {{"id", 6}, {"ok", true}}},
      {{{"id", 7}, {"action", "hasArmed"}}, {{"id", 7}, {"ok", true}, {"value", false}}},
      {{{"id", 8}, {"action", "configure"}, {"token", 6}, {"profile", profile}}, {{"id", 8}, {"ok", true}}},
      {{{"id", 9}, {"action", "disarm"}}, {{"id", 9}, {"ok", true}}},
      {{{"id", 10}, {"action", "hasArmed"}}, {{"id", 10}, {"ok", true}, {"value", true}}},
      {{{"id", 11}, {"action", "state"}}, {{"id", 11}, {"ok", true}, {"text", "starting"}}},
      {{{"id", 12}, {"action", "endConfigured"}}, {{"id", 12}, {"ok", true}}},
      {{{"id", 13}, {"action", "hasConfigured"}}, {{"id", 13}, {"ok", true}, {"value", false}}},
  };
  WorkerLines worker(ZYL_STREAM_EXECUTABLE, {"--engine-worker"});
  ASSERT_EQ(worker.nextLine(), R"({"event":"ready","ok":true})");
  for (const auto& [command, reply] : steps) {
    ASSERT_TRUE(worker.write(line(command)));
    EXPECT_EQ(next(worker), reply) << command.dump();
  }
}

// Without a session the recovery probe answers at once; input ending right
// behind it still ends the worker with 0, after both answers.
TEST_F(ZylStreamEngineWorker, EndOfInputBehindARecoveryProbeEndsWithZero) {
  WorkerLines worker(ZYL_STREAM_EXECUTABLE, {"--engine-worker"});
  ASSERT_EQ(worker.nextLine(), R"({"event":"ready","ok":true})");
  ASSERT_TRUE(worker.write(line({{"id", 1}, {"action", "recovery"}, {"dropEvery", 3}}) +
                           line({{"id", 2}, {"action", "state"}})));
  worker.closeInput();
  EXPECT_EQ(worker.exitStatus(), 0);
  const Json recovery = next(worker);
  EXPECT_EQ(recovery["id"], 1);
  EXPECT_EQ(recovery["recovery"]["message"], "Sesi media belum aktif");
  EXPECT_EQ(recovery["recovery"]["recoveryRequested"], false);
  EXPECT_EQ(next(worker)["id"], 2);
}

}  // namespace
