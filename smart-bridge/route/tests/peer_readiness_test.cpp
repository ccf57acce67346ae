#include "smart-bridge/route/peer_readiness.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::internet::pilot {
namespace {

Device peer(Role peerRole, const char* platform) {
  Device device = test::backend::GrantDocuments(platform::WallTime{}).listed(peerRole);
  device.platform = platform;
  return device;
}

TEST(ReadyNativePeer, AcceptsOnlyDesktopPeersOfTheOtherRoleOnTransport12) {
  struct Case {
    const char* name;
    Role role;
    Device device;
    bool ready;
  };
  std::vector<Case> cases;
  for (const char* platform : {"windows", "android", "macos", "linux"}) {
    cases.push_back({platform, Role::player, peer(Role::host, platform), true});
    cases.push_back({platform, Role::host, peer(Role::player, platform), true});
  }
  cases.push_back({"ios player of a host", Role::host, peer(Role::player, "ios"), true});
  cases.push_back({"ios host of a player", Role::player, peer(Role::host, "ios"), false});
  cases.push_back({"unknown platform", Role::player, peer(Role::host, "freebsd"), false});
  cases.push_back({"upper-case platform", Role::player, peer(Role::host, "Linux"), false});

  cases.push_back({"same role as this device", Role::player, peer(Role::player, "linux"), false});
  Device noRole = peer(Role::host, "linux");
  noRole.native_role.clear();
  cases.push_back({"no native role", Role::player, noRole, false});

  Device oldTransport = peer(Role::host, "linux");
  oldTransport.transport_version = 11;
  cases.push_back({"transport 11", Role::player, oldTransport, false});

  Device bracedId = peer(Role::host, "linux");
  bracedId.native_id = "{0F9E8D7C-6B5A-4938-A7B6-C5D4E3F2A1B0}";
  cases.push_back({"braced native id", Role::player, bracedId, true});
  Device spacedId = peer(Role::host, "linux");
  spacedId.native_id = "host 7";
  cases.push_back({"native id with a space", Role::player, spacedId, false});
  Device longId = peer(Role::host, "linux");
  longId.native_id = std::string(129, 'n');
  cases.push_back({"native id of 129 characters", Role::player, longId, false});

  Device upperFingerprint = peer(Role::host, "linux");
  upperFingerprint.fingerprint = std::string(64, 'A');
  cases.push_back({"upper-case fingerprint", Role::player, upperFingerprint, false});
  Device shortFingerprint = peer(Role::host, "linux");
  shortFingerprint.fingerprint = std::string(63, 'a');
  cases.push_back({"63-character fingerprint", Role::player, shortFingerprint, false});

  Device notAllowed = peer(Role::host, "linux");
  notAllowed.internet_allowed = false;
  cases.push_back({"not allowed on the internet", Role::player, notAllowed, false});

  for (const auto& c : cases) EXPECT_EQ(ready_native_peer(c.role, c.device), c.ready) << c.name;
}

}  // namespace
}  // namespace zyl::internet::pilot
