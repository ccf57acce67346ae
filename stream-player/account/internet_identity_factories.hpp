#pragma once
// The two roles' identity factories, which the shell hands to each internet
// client. Each builds its identity from the keychain when called: callers
// keep that off the GUI thread. A keychain or identity failure reaches the
// caller unchanged.
#include <functional>
#include <string>

#include "platform/user_defaults.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-player/account/internet_identity.hpp"

namespace zyl::player {

// What the host role hands out for the internet: its loaded TLS identity,
// which outlives every use of the factory, and the host's id.
struct HostInternetIdentity {
  const core::ZYLTLSIdentity& identity;
  std::string hostID;
};

// The host's identity as `source` gives it (the host role's
// internetIdentity()).
InternetIdentityProvider hostIdentityFactory(std::function<HostInternetIdentity()> source);

// The player's registration identity of its control namespace with the
// local device id stored in `defaults`.
InternetIdentityProvider playerIdentityFactory(platform::UserDefaults defaults);

}  // namespace zyl::player
