/*
 * Checks that the player and host identity factories build an internet identity from the key each
 * side already keeps, and that a failure on the way reaches the caller with its value intact. The
 * two success cases plant the fixture key in a temporary keychain first, then compare the
 * resulting fingerprint with the fixture vector and with the device identity read from that same
 * keychain. The last case gives each factory a source that fails and compares the caught error
 * with the expected one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/keychain.hpp"
#include "platform/unique_fd.hpp"
#include "platform/user_defaults.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-player/account/internet_identity_factories.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

// Has to match the tag the player's device identity looks up; otherwise the planted fixture key is
// not found and the fingerprint checks fail.
std::string playerKeyTag() { return std::string(PlayerPeerConnection::kPlayerNamespace) + ".tls.private-key"; }

TEST(IdentityFactories, ThePlayerSignsWithItsControlKeyUnderItsStoredDeviceID) {
  // The factory is handed only the defaults, not a keychain, so this one must be in place before
  // the provider runs.
  zyl::test::TempKeychain keychain;
  zyl::test::TempFolder settings;
  const auto key = test::fixtureKey();
  ASSERT_EQ(platform::Keychain(keychain.root()).addPrivateKey(platform::asBytes(playerKeyTag()), key.get()), 0);
  platform::UserDefaults defaults("com.zyl.stream.player", settings.path());

  const auto provider = playerIdentityFactory(defaults);
  const InternetIdentity identity = provider();
  const auto stored = defaults.string(PlayerPeerConnection::kDeviceIDKey);
  ASSERT_TRUE(stored.has_value()) << "the device id is created and kept";
  EXPECT_EQ(identity.nativeID(), *stored);
  // A second call has to reuse the stored id rather than make a new one.
  EXPECT_EQ(provider().nativeID(), *stored);

  // One device, one fingerprint: the one its local connections present.
  EXPECT_EQ(identity.fingerprint(), test::fixtureVector()["fingerprint"].get<std::string>());
  EXPECT_EQ(identity.fingerprint(), core::ZYLDeviceIdentity(PlayerPeerConnection::kPlayerNamespace).fingerprint());
}

TEST(IdentityFactories, TheHostSignsWithItsTLSIdentityUnderItsHostID) {
  zyl::test::TempFolder folder;
  const platform::Keychain keychain(folder.path() / "keychain");
  const auto key = test::fixtureKey();
  ASSERT_EQ(keychain.addPrivateKey(platform::asBytes(host::ZYLDeviceIdentity::keyTag()), key.get()), 0);
  const host::ZYLDeviceIdentity hostIdentity(keychain);

  const InternetIdentity identity =
      hostIdentityFactory([&] { return HostInternetIdentity{hostIdentity.identity(), "host-studio"}; })();
  EXPECT_EQ(identity.nativeID(), "host-studio");
  EXPECT_EQ(identity.fingerprint(), hostIdentity.publicKeyHash());
  EXPECT_EQ(identity.fingerprint(), test::fixtureVector()["fingerprint"].get<std::string>());
}

TEST(IdentityFactories, FailuresReachTheCallerUnchanged) {
  // The player's keychain is a file where its folder should be.
  zyl::test::TempFolder folder;
  const auto notAFolder = folder.path() / "not-a-folder";
  { platform::UniqueFd file(::open(notAFolder.c_str(), O_CREAT | O_WRONLY, 0600)); }
  platform::UniqueEvpPkey ignored;
  // The same lookup is run directly to learn the status this broken keychain gives, so the test
  // needs no hard-coded number.
  const auto status = platform::Keychain(notAFolder).copyPrivateKey(platform::asBytes(playerKeyTag()), ignored);
  ASSERT_NE(status, platform::kKeychainSuccess);
  {
    zyl::test::ScopedEnvironment keychain("ZYL_KEYCHAIN_DIR", notAFolder.string());
    // The settings folder itself is usable, which leaves the keychain as the only cause of
    // failure.
    platform::UserDefaults defaults("com.zyl.stream.player", folder.path());
    try {
      playerIdentityFactory(defaults)();
      FAIL() << "an unusable keychain gave an identity";
    } catch (const core::ZYLSecurityError& error) {
      EXPECT_EQ(error, core::ZYLSecurityError::keychain(status));
    }
  }

  const smart::ZYLSmartError unloaded("tls_identity", false, 0);
  try {
    hostIdentityFactory([&]() -> HostInternetIdentity { throw unloaded; })();
    FAIL() << "a host without its identity gave one";
  } catch (const smart::ZYLSmartError& error) {
    EXPECT_EQ(error, unloaded);
  }
}

}  // namespace
}  // namespace zyl::player
