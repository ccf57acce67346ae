// The list's refresh and a row's main button against the real host service
// in another process, in the test process's own network: a discovery scan
// aimed at loopback finds the host, whose row is online as "Linux", and the
// button starts the workspace's request up to the peer connection's first
// step (the host inspected, its first-stream question open).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/gamepad/fake_gamepad.hpp"
#include "platform/main_task.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/rules/computer_row_presentation.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "stream-player/workspace/tests/support/recording_windows.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kListenerPort = 28001;

// The real scan, its datagrams to loopback instead of the broadcast addresses.
PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> loopbackScan() {
  co_return co_await platform::task::offMain([] {
    core::ZYLDiscoveryClient::Options options;
    options.targets = std::vector<std::uint32_t>{htonl(INADDR_LOOPBACK)};
    return core::ZYLDiscoveryClient::scan(1.5, {}, options).get();
  });
}

class ComputerViewsRealHost : public zyl::test::HostPeerTest {
 protected:
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::english); }

  zyl::test::TempFolder folder;
  std::shared_ptr<RecordingPlayerWindows> windows = std::make_shared<RecordingPlayerWindows>();
};

TEST_F(ComputerViewsRealHost, RefreshFindsTheHostOnlineAndItsButtonStartsTheRequest) {
  std::shared_ptr<PlayerWorkspace> player;
  withHostPeer(
      {"--engine", "real", "--codecs", "proven", "--local-consent", "ask", "--control-port", "48301",
       "--receiver-port", std::to_string(kListenerPort), "--input-port", "48302", "--discovery", "loopback"},
      [&] {
        player = PlayerWorkspace::create(false, PlayerWorkspace::suite(false, folder.path() / "suite"), kListenerPort,
                                         loopbackScan, [] {});
        player->windows = windows;
        player->gamepads = std::make_shared<platform::gamepad::FakeGamepadSystem>();
        player->desktop->listenAddress = "127.0.0.1";

        player->search();  // what the list's refresh button does
        ASSERT_TRUE(pump([&] { return !*player->searching.current(); }));
        const auto shown = ComputerListPresentation::of(*player, nullptr, false, 0);
        const std::string hostID = ready.at("hostId");
        const PlayerComputer* found = nullptr;
        for (const auto& computer : shown.computers) {
          if (computer.advertisedID == hostID) found = &computer;
        }
        std::string seen;
        for (const auto& computer : shown.computers) seen += computer.name + "/" + computer.advertisedID.value_or("-") + " ";
        for (const auto& [key, text] : *player->results.current()) seen += key + "=" + text + " ";
        ASSERT_NE(found, nullptr) << "the scan did not find the host " << hostID << "; saw " << seen;
        EXPECT_TRUE(found->online);
        EXPECT_EQ(found->platform, "Linux");
        const auto row = ComputerRowPresentation::of(*player, *found, {});
        EXPECT_EQ(row.status, "Tersedia");
        ASSERT_TRUE(row.main.enabled);

        EXPECT_EQ(ComputerRowPresentation::press(*player, *found), MainPress::request);
        EXPECT_EQ(*player->selected.current(), found->id);
        EXPECT_TRUE(ComputerRowPresentation::isWaiting(*player, found->id));
        ASSERT_TRUE(pump([&] { return windows->isOpen("local-first:" + found->id); }))
            << "the host was never inspected";
        player->cancelRequest(found->id);
      },
      [&] {
        if (player) player->shutdown();
        pump([] { return false; }, 200ms);
        player.reset();
      });
}

}  // namespace
}  // namespace zyl::player
