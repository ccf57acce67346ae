#pragma once
// A player's local store in a temporary folder holding one trusted host
// ("host-1", key 'a'), and the DesktopTarget that the pair authorises.
#include <memory>
#include <string>

#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/records/desktop_target.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

inline std::string key64(char digit) { return std::string(64, digit); }
inline std::string hex32(char digit) { return std::string(32, digit); }

// Stores in the player's `store` its record of host `hostID` (key
// `hostKey`) granting `inputs`, built from the host's record of this player
// as an accepted pairing's reply carries it.
host::ZYLLocalRecord trustHost(host::ZYLLocalStore& store, const std::string& hostID, const std::string& hostKey,
                               int inputs, const std::string& pairID = hex32('5'));

struct PlayerPair {
  // `inputs`: the devices the host granted the player; `hostKey`: the
  // host's certificate fingerprint.
  explicit PlayerPair(int inputs = 3, std::string hostKey = key64('a'));

  // A target for computer `computerID` of this pair's host.
  player::DesktopTarget target(const std::string& computerID = "computer-1") const;
  // Revokes the host's record in the store.
  void revoke();

  TempFolder folder;
  std::string hostKey;
  std::shared_ptr<host::ZYLLocalStore> store;
  host::ZYLLocalRecord record;
};

}  // namespace zyl::test
