/*
 * Ties one host and one player together by copying the host's id, address and key into a trust
 * record and writing that to the player's store, so sessions and offered streams built from `host`
 * and `record` agree with what the store holds.
 */
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"

namespace zyl::test {

using namespace zyl::core;

// `player` points at `peers.client` without owning it, so no copy of it, even one handed to a
// session, may be used after this pair is gone.
LocalDesktopPair::LocalDesktopPair()
    : player(std::shared_ptr<const ZYLDeviceIdentity>(std::shared_ptr<void>(), &peers.client)) {
  host.id = "host-7";
  host.name = "Desk";
  host.address = "127.0.0.1";
  host.controlPort = 48301;
  host.operatingSystem = "linux";

  record.id = host.id;
  record.key = peers.server.fingerprint();
  record.name = "Desk";
  record.address = host.address;
  record.platform = "linux";
  record.localRole = ZYLLocalRole::player;
  record.pairID = std::string(32, 'a');
  record.revision = std::string(32, 'b');
  record.remoteRevision = std::string(32, 'c');
  record.inputDevices = {true, true, false, false};
  record.availableInputs = {true, true, true, false};
  record.epoch = store().authorizationEpoch();
  storeRecord(record);
}

void LocalDesktopPair::storeRecord(const ZYLLocalTrustRecord& changed) {
  // The expected binding is read just before the write, so this also replaces an earlier record;
  // the member `record` stays unchanged for a later restore.
  store().storeLocal(changed, changed.key, store().localBinding(changed.id, ZYLLocalRole::player));
}

std::shared_ptr<ZYLLocalDesktopSession> LocalDesktopPair::session(std::shared_ptr<ZYLLocalIncomingStream> offered) const {
  return ZYLLocalDesktopSession::create(host, record, "player-1", "Player", player, peers.clientStore, std::nullopt,
                                        std::move(offered));
}

std::shared_ptr<ZYLLocalIncomingStream> LocalDesktopPair::incoming() const {
  ZYLLocalStreamSource source;
  source.id = "default";
  source.generation = std::string(32, 'd');
  source.name = "Display";
  source.width = 1920;
  source.height = 1080;
  return std::make_shared<ZYLLocalIncomingStream>(host, record,
                                                  ZYLLocalFirstStream{std::string(32, 'e'), std::string(32, 'f'),
                                                                      record.inputDevices},
                                                  source);
}

}  // namespace zyl::test
