#pragma once
// The session's default dial: one mutual-TLS control connection to the
// host's address and control port, pinned to the pair's key and allowed
// only while the pair's permission proves.
#include <memory>

#include "stream-core/desktop-session/local_desktop_session.hpp"

namespace zyl::core::impl {

ZYLLocalDesktopSession::Dial pinnedDesktopDial(ZYLDiscoveredHost host, std::string pinnedKey,
                                               std::shared_ptr<const ZYLDeviceIdentity> identity,
                                               std::shared_ptr<ZYLTrustStore> store,
                                               std::shared_ptr<ZYLLocalDesktopPairPermission> permission);

}  // namespace zyl::core::impl
