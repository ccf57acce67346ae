// Pairing the player with `zyl-test-host-peer` in a test.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"

namespace zyl::test {

// The host peer as a computer the player knows, on loopback.
inline player::PlayerComputer hostPeerComputer(std::uint16_t controlPort) {
  player::PlayerComputer computer;
  computer.id = "computer-1";
  computer.name = "Studio";
  computer.address = "127.0.0.1";
  computer.platform = "linux";
  computer.controlPort = controlPort;
  return computer;
}

// Pairs with the host peer, whose user answers with `decision` (a "decide"
// command); the target, or nothing when the pairing did not complete.
inline std::optional<player::DesktopTarget> pairWithHostPeer(ChildProcess& host, platform::TestMainQueue& queue,
                                                             platform::UserDefaults& defaults,
                                                             const std::filesystem::path& desktopFolder,
                                                             std::uint16_t controlPort,
                                                             const std::string& decision = "decide accept") {
  std::optional<player::DesktopTarget> target;
  const auto peer = player::PlayerPeerConnection::create(
      hostPeerComputer(controlPort), defaults, std::string(player::PlayerPeerConnection::kPlayerNamespace),
      desktopFolder, [](const std::string&) {}, [](const std::string&) {});
  peer->connect({}, [&target](const player::DesktopTarget& made) { target = made; });
  if (awaitHostEvent(host, &queue, "request").empty()) {
    peer->cancel();
    pumpUntil(queue, [&] { return !peer->running(); });
    return std::nullopt;
  }
  host.write(decision + "\n");
  pumpUntil(queue, [&] { return !peer->running(); });
  return target;
}

}  // namespace zyl::test
