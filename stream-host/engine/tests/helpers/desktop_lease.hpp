#pragma once
// A desktop session as the application would have granted it: the host's
// stored pairing with the player and a lease for display 1 published in the
// test's desktop folder for that player at 127.0.0.1.
#include <filesystem>
#include <string>

#include "platform/json.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/tests/paired_player.hpp"

namespace zyl::host::lease_test {

// The host's stored pairing with the player.
inline ZYLLocalRecord pairedRecord(const std::filesystem::path& folder, const std::string& hostKey,
                                   const std::string& playerFingerprint) {
  ZYLLocalStore store("host-1", hostKey, "host", folder);
  return zyl::test::acceptPlayer(store, playerFingerprint);
}

inline DesktopEngineAuthorization publishedLease(const std::filesystem::path& folder,
                                                 const DesktopLeaseEnvironment& leases, const std::string& hostKey,
                                                 const std::string& playerFingerprint) {
  auto authorization = record();
  authorization.fingerprint = playerFingerprint;
  authorization.address = "127.0.0.1";
  authorization.localRecord = pairedRecord(folder, hostKey, playerFingerprint);
  authorization.publish(leases);
  return authorization;
}

}  // namespace zyl::host::lease_test
