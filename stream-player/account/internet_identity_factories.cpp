/*
 * Wraps each role's identity source and device id in a callable that builds an InternetIdentity.
 * Making the callable reads nothing; each call fetches the identity afresh and runs the
 * constructor's checks, so any call may throw.
 */
#include "stream-player/account/internet_identity_factories.hpp"

#include "stream-player/peer/player_peer_connection.hpp"

namespace zyl::player {

InternetIdentityProvider hostIdentityFactory(std::function<HostInternetIdentity()> source) {
  return [source = std::move(source)] {
    const HostInternetIdentity host = source();
    return InternetIdentity(host.identity, host.hostID);
  };
}

InternetIdentityProvider playerIdentityFactory(platform::UserDefaults defaults) {
  return [defaults]() mutable {
    const auto identity = core::ZYLDeviceIdentity::internetRegistrationIdentity(PlayerPeerConnection::kPlayerNamespace);
    return InternetIdentity(identity, PlayerPeerConnection::localDeviceID(defaults));
  };
}

}  // namespace zyl::player
