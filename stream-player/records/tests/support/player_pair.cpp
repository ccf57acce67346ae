/*
 * Sets up a player that already trusts one host, without any network. trustHost writes the host's
 * view of the player as JSON, parses it and has the player's store remember it; PlayerPair keeps
 * the resulting record, and target copies that record and shares the store. A later revoke
 * therefore reaches targets handed out earlier.
 */
#include "stream-player/records/tests/support/player_pair.hpp"

#include "stream-host/secure-control/local_record.hpp"

namespace zyl::test {

host::ZYLLocalRecord trustHost(host::ZYLLocalStore& store, const std::string& hostID, const std::string& hostKey,
                               int inputs, const std::string& pairID) {
  // The roles are seen from the host: the peer is the player, so id and key are the store's own.
  const platform::Json remote{{"version", 3},
                              {"id", store.id()},
                              {"key", store.key()},
                              {"name", "Ruang tamu"},
                              {"address", "10.0.0.7"},
                              {"platform", "linux"},
                              {"peerRole", "player"},
                              {"localRole", "host"},
                              {"pairId", pairID},
                              {"revision", hex32('6')},
                              {"inputDevices", host::ZYLLocalInputFlags::json(inputs)},
                              {"autoJoin", false},
                              {"revoked", false},
                              {"remoteRevision", ""},
                              {"availableInputs", host::ZYLLocalInputFlags::json(7)},
                              {"epoch", "e"}};
  return store.remember(host::ZYLLocalRecord::parse(remote), hostID, hostKey, "Studio", "10.0.0.2", "linux",
                        store.binding(hostID));
}

// Members are built in declaration order: the store needs the folder, and the record needs the
// store. this->hostKey is spelled out because the parameter of that name has already been moved
// from.
PlayerPair::PlayerPair(int inputs, std::string hostKey)
    : hostKey(std::move(hostKey)),
      store(std::make_shared<host::ZYLLocalStore>("player-1", key64('b'), "player", folder.path() / "Desktop")),
      record(trustHost(*store, "host-1", this->hostKey, inputs)) {}

player::DesktopTarget PlayerPair::target(const std::string& computerID) const {
  player::DesktopTarget target;
  target.computer.id = computerID;
  target.computer.name = "Studio";
  target.computer.address = "127.0.0.1";
  target.hostID = "host-1";
  target.fingerprint = hostKey;
  target.localID = "player-1";
  target.epoch = record.epoch;
  target.localRecord = record;
  target.localStore = store;
  return target;
}

// Only the store is told, which is enough because every target holds the same store.
void PlayerPair::revoke() { store->policy(record, false, 0, true); }

}  // namespace zyl::test
