// The local access handler and the control server's line handler.
#include <set>

#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {

void HostService::prepareLocalAccess() {
  const ZYLDeviceIdentity& own = identity();  // a failed load throws here, before anything starts
  {
    std::lock_guard lock(localAuthorityLock_);
    if (localAuthority_) return;
  }
  // Made and installed before it is published: the handler's own lock is
  // never taken under this service's (the handler's writes reach the broker,
  // whose checks take this service's lock).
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
  hooks.allowFirst = [weak](const ZYLLocalPending& pending, const ZYLLocalRecord& record) {
    const auto self = weak.lock();
    if (!self) throw smart::ZYLSmartError("request_ended", false, 0);
    const DesktopDisplayGeometry source = self->currentDesktopSource();
    // The user approved what was offered at arrival; a display changed since is not that.
    if (!pending.sourceGeneration || *pending.sourceGeneration != source.generation()) {
      throw smart::ZYLSmartError("source_changed", false, 0);
    }
    self->registerLocalIntent(pending.requestId(), record, source, pending.deadline, pending.inputs);
  };
  hooks.cancelFirst = [weak](const std::string& id) {
    if (const auto self = weak.lock()) self->withdrawLocalIntent(id);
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
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLLocalStore::willChange), [weak, ownKey](const std::string&, const platform::UserInfo& info) {
        const auto identityKey = info.find("identityKey");
        const auto role = info.find("role");
        const auto key = info.find("key");
        if (identityKey == info.end() || identityKey->second != ownKey) return;
        if (role == info.end() || role->second != "host" || key == info.end()) return;
        if (const auto self = weak.lock()) self->desktop_->fenceLocalPeer(key->second);
      });
  std::lock_guard lock(localAuthorityLock_);
  if (localAuthority_) return;  // another caller published one meanwhile; this one goes
  localPolicyObserver_ = std::move(observer);
  localStore_ = std::move(store);
  localAuthority_ = std::move(authority);
}

platform::Json HostService::handleLine(const platform::Json& envelope, const std::string& key,
                                       const std::string& address, const std::string& localAddress) {
  std::shared_ptr<ZYLLocalAccess> authority;
  {
    std::lock_guard lock(localAuthorityLock_);
    authority = localAuthority_;
  }
  if (!authority) throw smart::ZYLSmartError("local_not_ready", false, 0);
  const std::weak_ptr<HostService> weak = weak_from_this();
  return authority->handle(envelope, key, address,
                           [weak, key, address, localAddress](const platform::Json& document,
                                                              const ZYLLocalRecord& record,
                                                              const std::string& intent, int inputs) {
                             const auto self = weak.lock();
                             if (!self) throw smart::DesktopWire::Failure::unsupported();
                             return self->localDesktop(document, record, intent, inputs, key, address, localAddress);
                           });
}

ZYLLocalAccess::DesktopAnswer HostService::localDesktop(const platform::Json& document, const ZYLLocalRecord& record,
                                                        const std::string& intent, int inputs, const std::string& key,
                                                        const std::string& address, const std::string& localAddress) {
  if (!intent.empty()) {
    std::lock_guard lock(localIntentLock_);
    validateLocalIntent(intent, record, document, inputs);
  }
  const DesktopHostPeer peer{record.id, key, address, 0, localAddress, std::nullopt, record, intent};
  const auto command = document.find("command");
  if (command != document.end() && command->is_string() && command->get<std::string>() == "connectionCapabilities") {
    return {connectionCapabilities(record.id, document, record), std::nullopt};
  }
  platform::Json reply = desktop_->handle(document, peer, false, inputs);
  const auto granted = desktop_->localInputGrant(reply, peer);
  return {std::move(reply), granted};
}

void HostService::registerLocalIntent(const std::string& id, const ZYLLocalRecord& record,
                                      const DesktopDisplayGeometry& source, double deadline, int inputs) {
  // The broker reconciles under its own lock, released before ours is taken.
  std::set<std::string> live;
  for (const auto& lease : desktop_->snapshots(true)) {
    if (host::live(lease.state)) live.insert(lease.clientID);
  }
  std::lock_guard lock(localIntentLock_);
  localIntents_.add(id, LocalStreamIntent{record, source, deadline, inputs, std::nullopt}, live);
}

void HostService::withdrawLocalIntent(const std::string& id) {
  {
    std::lock_guard lock(localIntentLock_);
    localIntents_.remove(id);
  }
  desktop_->cancelIntent(id);
}

void HostService::validateLocalIntent(const std::string& id, const ZYLLocalRecord& record,
                                      const platform::Json& payload, int inputs) {
  localIntents_.validate(id, record, payload, inputs,
                         [this](std::uint32_t display) { return geometry(display); });
}

std::optional<LocalStreamIntent> HostService::localIntent(const std::string& id) const {
  std::lock_guard lock(localIntentLock_);
  const auto* intent = localIntents_.find(id);
  return intent ? std::optional(*intent) : std::nullopt;
}

}  // namespace zyl::host
