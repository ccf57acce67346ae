/*
 * Dials a real TLS listener on loopback through a session and checks which connections the pairing
 * lets through. A test starts the listener first, since that writes its port into the pair's host,
 * and then makes the session from that pair. Refusals are read from the error the dial throws,
 * while accepted connections are also checked from the host's side through a queue.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/main_task.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;

// The host's control listener on loopback, accepting any player.
class LocalDesktopDial : public ::testing::Test {
 protected:
  std::shared_ptr<ZYLSecureListener> listen(const ZYLDeviceIdentity& identity) {
    auto listener = zyl::test::startListener(identity, pair.peers.serverStore,
                                             ZYLPeerTrustPolicy::local([](const std::string&) {}), accepted);
    pair.host.controlPort = *listener->port();
    return listener;
  }

  // What the dial threw, as the connection's error.
  std::optional<ZYLSecureTransportError> dialError(ZYLLocalDesktopSession& session) {
    // Only the transport's errors are turned into a value. A cancellation passes through, which is
    // why the last test expects it as a throw.
    try {
      session.dial(10s, {})->close();
    } catch (const ZYLSecureTransportError& error) {
      return error;
    }
    return std::nullopt;
  }

  zyl::test::LocalDesktopPair pair;
  zyl::test::AcceptedQueue accepted;
};

TEST_F(LocalDesktopDial, TheStoredKeyConnectsAndEachDialIsANewConnection) {
  const auto listener = listen(pair.peers.server);
  const auto session = pair.session();
  const auto first = session->dial(10s, {});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->peerFingerprint(), pair.record.key);
  // The first connection is still held, so two different pointers mean two live connections.
  const auto second = session->dial(10s, {});
  EXPECT_NE(first, second);
  for (int i = 0; i < 2; ++i) {
    const auto result = accepted.pop();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ZYLSecureConnection>>(*result));
    EXPECT_EQ(std::get<0>(*result)->peerFingerprint(), pair.peers.client.fingerprint());
  }
}

TEST_F(LocalDesktopDial, AnotherCertificateIsRefusedWithTheConnectionsError) {
  const ZYLDeviceIdentity impostor("test.impostor", zyl::platform::Keychain(pair.peers.identities.path() / "impostor"));
  const auto listener = listen(impostor);
  const auto session = pair.session();
  EXPECT_TRUE(dialError(*session).has_value());
  EXPECT_TRUE(session->permission()->permits());  // a wrong host is no change of the pair
}

TEST_F(LocalDesktopDial, APairingChangedMeanwhileIsRefused) {
  const auto listener = listen(pair.peers.server);
  const auto session = pair.session();
  auto changed = pair.record;
  changed.inputDevices.gamepad = true;
  // Stored after the session was made. The host still presents the right certificate, so the
  // refusal comes from the stored record no longer matching the session's.
  pair.storeRecord(changed);
  EXPECT_TRUE(dialError(*session).has_value());
}

TEST_F(LocalDesktopDial, PortZeroIsInvalidPortAndAStopComesFirst) {
  pair.host.controlPort = 0;
  const auto session = pair.session();
  EXPECT_EQ(dialError(*session), ZYLSecureTransportError::invalidPort());
  std::stop_source stop;
  stop.request_stop();
  // The port is still 0, yet the cancellation is what is thrown: the stop is checked before the
  // port.
  EXPECT_THROW(session->dial(10s, stop.get_token()), zyl::platform::CancellationError);
}

}  // namespace
