#pragma once
// A computer in the player's list, as far as desktop sessions read it. A
// plain value; the player workspace owns the list and adds what it needs.
#include <cstdint>
#include <optional>
#include <string>

namespace zyl::player {

// Where the player learned of a computer. `review` entries are review
// mode's samples and never saved.
enum class ComputerOrigin { review, manual, discovery, internet };

struct PlayerComputer {
  std::string id;  // keys the desktop session records
  std::string name;
  std::string address;
  std::string platform;
  std::string environment;
  bool online = false;
  ComputerOrigin origin = ComputerOrigin::discovery;
  std::optional<std::string> advertisedID;
  std::optional<std::string> verifiedDeviceID;
  std::uint16_t controlPort = 48301;
  std::uint16_t enginePort = 48300;
  std::string hostState;

  friend bool operator==(const PlayerComputer&, const PlayerComputer&) = default;
};

}  // namespace zyl::player
