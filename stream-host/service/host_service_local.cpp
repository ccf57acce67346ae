// The local access handler and the control server's line handler.
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {

void HostService::prepareLocalAccess() {
  const ZYLDeviceIdentity& own = identity();  // a failed load throws here, before anything starts
  std::lock_guard lock(localAuthorityLock_);
  if (localAuthority_) return;
  auto store = std::make_shared<ZYLLocalStore>(hostID_, own.publicKeyHash(), "host", options_.localStoreRoot);
  auto authority = std::make_shared<ZYLLocalAccess>(store);

  const std::weak_ptr<HostService> weak = weak_from_this();
  ZYLLocalAccess::Hooks hooks;
  hooks.available = [weak] {
    const auto self = weak.lock();
    return self ? self->desktopInputsAvailable() : 0;
  };
  hooks.firstSource = [weak] {
    const auto self = weak.lock();
    if (!self) throw smart::ZYLSmartError("request_ended", false, 0);
    return self->currentDesktopSource().generation();
  };
  hooks.changed = [weak] {
    platform::MainQueue::async([weak] {
      if (const auto self = weak.lock()) self->desktopChanged();
    });
  };
  authority->install(std::move(hooks));

  // Runs on the writing thread, which may hold the store's file lock: the
  // broker is entered without any lock of this service.
  const std::string ownKey = own.publicKeyHash();
  localPolicyObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLLocalStore::willChange), [weak, ownKey](const std::string&, const platform::UserInfo& info) {
        const auto identityKey = info.find("identityKey");
        const auto role = info.find("role");
        const auto key = info.find("key");
        if (identityKey == info.end() || identityKey->second != ownKey) return;
        if (role == info.end() || role->second != "host" || key == info.end()) return;
        if (const auto self = weak.lock()) self->desktop_->fenceLocalPeer(key->second);
      });
  localStore_ = std::move(store);
  localAuthority_ = std::move(authority);
}

platform::Json HostService::handleLine(const platform::Json& envelope, const std::string& key,
                                       const std::string& address, const std::string&) {
  std::shared_ptr<ZYLLocalAccess> authority;
  {
    std::lock_guard lock(localAuthorityLock_);
    authority = localAuthority_;
  }
  if (!authority) throw smart::ZYLSmartError("local_not_ready", false, 0);
  // Desktop documents are served once desktop sessions can start.
  return authority->handle(envelope, key, address,
                           [](const platform::Json&, const ZYLLocalRecord&, const std::string&,
                              int) -> ZYLLocalAccess::DesktopAnswer {
                             throw smart::DesktopWire::Failure::unsupported();
                           });
}

}  // namespace zyl::host
