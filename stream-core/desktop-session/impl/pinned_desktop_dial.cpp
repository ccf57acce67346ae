/*
 * Builds the callable a session dials with. It captures the host, key, identity, trust store and
 * permission by value, so it can outlive the caller and run more than once. A dial looks at the
 * stop token, connects with a check that runs during the handshake, and looks at the token again
 * before it hands the connection out.
 */
#include "stream-core/desktop-session/impl/pinned_desktop_dial.hpp"

#include <utility>

#include "platform/main_task.hpp"
#include "stream-core/pairing/device_pairing.hpp"

namespace zyl::core::impl {

ZYLLocalDesktopSession::Dial pinnedDesktopDial(ZYLDiscoveredHost host, std::string pinnedKey,
                                               std::shared_ptr<const ZYLDeviceIdentity> identity,
                                               std::shared_ptr<ZYLTrustStore> store,
                                               std::shared_ptr<ZYLLocalDesktopPairPermission> permission) {
  return [host = std::move(host), pinnedKey = std::move(pinnedKey), identity = std::move(identity),
          store = std::move(store), permission = std::move(permission)](
             ZYLLocalDesktopSession::Duration timeout, std::stop_token stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
    // Runs inside the handshake, on the transport's verify step.
    auto check = [pinnedKey, permission](const std::string& fingerprint) {
      // The key is compared first, so another key reads as a changed target whatever the
      // permission would answer.
      if (fingerprint != pinnedKey) throw ZYLDevicePairingError::targetChanged();
      permission->checkTrust();
    };
    auto connection = ZYLSecureConnection::connect(host.address, host.controlPort, *identity, store,
                                                   ZYLPeerTrustPolicy::local(std::move(check)), timeout);
    // The connect itself cannot be interrupted; a stop that came meanwhile
    // still wins over the connection.
    if (stop.stop_requested()) {
      // Closed here because the caller gets an exception and never sees this connection.
      connection->close();
      throw platform::CancellationError();
    }
    return connection;
  };
}

}  // namespace zyl::core::impl
