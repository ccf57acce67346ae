#include "stream-player/records/tests/support/player_pair.hpp"

#include "stream-host/secure-control/local_record.hpp"

namespace zyl::test {

PlayerPair::PlayerPair(int inputs, std::string hostKey)
    : hostKey(std::move(hostKey)),
      store(std::make_shared<host::ZYLLocalStore>("player-1", key64('b'), "player", folder.path() / "Desktop")) {
  // The host's record about this player, as its "accepted" reply carries it.
  const platform::Json remote{{"version", 3},
                              {"id", "player-1"},
                              {"key", key64('b')},
                              {"name", "Ruang tamu"},
                              {"address", "10.0.0.7"},
                              {"platform", "linux"},
                              {"peerRole", "player"},
                              {"localRole", "host"},
                              {"pairId", hex32('5')},
                              {"revision", hex32('6')},
                              {"inputDevices", host::ZYLLocalInputFlags::json(inputs)},
                              {"autoJoin", false},
                              {"revoked", false},
                              {"remoteRevision", ""},
                              {"availableInputs", host::ZYLLocalInputFlags::json(7)},
                              {"epoch", "e"}};
  record = store->remember(host::ZYLLocalRecord::parse(remote), "host-1", this->hostKey, "Studio", "10.0.0.2", "linux",
                           store->binding("host-1"));
}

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

void PlayerPair::revoke() { store->policy(record, false, 0, true); }

}  // namespace zyl::test
