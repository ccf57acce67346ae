/*
 * Builds the record of a paired player from JSON, through the same parser that checks its shape,
 * and has the store accept it. Tests thus start from a record the store holds, not from one
 * assembled by hand. Only the fingerprint and the store's epoch vary between calls; the rest is
 * fixed.
 */
#pragma once
// A host's trust in player "player-1" at 127.0.0.1, as pairing leaves it.
#include <string>

#include "platform/json.hpp"
#include "stream-host/secure-control/local_store.hpp"

namespace zyl::test {

// Accepts into `store` a pairing with the player of `fingerprint` (inputs 3
// of 7) and returns the stored record.
inline host::ZYLLocalRecord acceptPlayer(host::ZYLLocalStore& store, const std::string& fingerprint) {
  // As bit masks, 3 is 011 and 7 is 111, so two of the three available inputs are granted. The
  // epoch is read from the same store that accepts the record below.
  const auto pairing = host::ZYLLocalRecord::parse(platform::Json{{"version", 3},
                                                            {"id", "player-1"},
                                                            {"key", fingerprint},
                                                            {"name", "Ruang tamu"},
                                                            {"address", "127.0.0.1"},
                                                            {"platform", "linux"},
                                                            {"peerRole", "player"},
                                                            {"localRole", "host"},
                                                            {"pairId", std::string(32, '1')},
                                                            {"revision", std::string(32, '2')},
                                                            {"inputDevices", host::ZYLLocalInputFlags::json(3)},
                                                            {"autoJoin", false},
                                                            {"revoked", false},
                                                            {"remoteRevision", ""},
                                                            {"availableInputs", host::ZYLLocalInputFlags::json(7)},
                                                            {"epoch", store.epoch()}});
  // The binding is asked for by the same identifier as the record's "id"; change both together.
  return store.accept(pairing, store.binding("player-1"));
}

}  // namespace zyl::test
