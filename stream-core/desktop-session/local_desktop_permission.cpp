/*
 * Answers whether a session's pair may go on, reusing a successful trust proof for a short window.
 * A failed proof and a matching store notification both lead to close(), which sets a flag that
 * nothing here clears. The full question may read the store, while the cached one only looks at
 * the flag and the window.
 */
#include "stream-core/desktop-session/local_desktop_permission.hpp"

#include <utility>

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

std::shared_ptr<ZYLLocalDesktopPairPermission> ZYLLocalDesktopPairPermission::create(
    std::shared_ptr<ZYLLocalPairingTrust> store, ZYLLocalTrustRecord peer, std::optional<std::string> service,
    std::shared_ptr<ZYLLocalIncomingStream> incoming) {
  auto permission =
      std::make_shared<ZYLLocalDesktopPairPermission>(Passkey(), std::move(store), std::move(peer), std::move(incoming));
  // Has to follow make_shared: weak_from_this() is still empty while the constructor runs.
  if (service) permission->observe(std::move(*service));
  return permission;
}

// The proof ends at the present moment, and both questions demand an end strictly later than now,
// so it never counts as valid.
ZYLLocalDesktopPairPermission::ZYLLocalDesktopPairPermission(Passkey, std::shared_ptr<ZYLLocalPairingTrust> store,
                                                             ZYLLocalTrustRecord peer,
                                                             std::shared_ptr<ZYLLocalIncomingStream> incoming)
    : store_(std::move(store)),
      peer_(std::move(peer)),
      incoming_(std::move(incoming)),
      provedUntil_(platform::monotonicNow()) {}

void ZYLLocalDesktopPairPermission::observe(std::string service) {
  // A strong pointer in the callback would let the permission keep itself alive through its own
  // observer.
  std::weak_ptr<ZYLLocalDesktopPairPermission> weak = weak_from_this();
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLTrustStore::willChange),
      [weak, service = std::move(service)](const std::string&, const platform::UserInfo& info) {
        const auto permission = weak.lock();
        if (!permission) return;
        const auto named = info.find("service");
        if (named == info.end() || named->second != service) return;
        const auto fingerprint = info.find("fingerprint");
        // A notice without a fingerprint is taken to concern every peer of the service, so it
        // closes this one too.
        if (fingerprint != info.end() && fingerprint->second != permission->peer_.key) return;
        permission->close();
      });
}

bool ZYLLocalDesktopPairPermission::incomingCurrent() const { return !incoming_ || incoming_->isCurrent(); }

void ZYLLocalDesktopPairPermission::checkTrust() const {
  const ZYLLocalBinding binding = store_->localBinding(peer_.id, ZYLLocalRole::player);
  const auto& record = binding.record;
  // The presence tests come first because the later terms dereference both optionals.
  const bool holds = record && !record->revoked && binding.epoch == peer_.epoch && binding.fingerprint &&
                     *binding.fingerprint == peer_.key && record->key == peer_.key && record->epoch == peer_.epoch &&
                     record->pairID == peer_.pairID && record->revision == peer_.revision &&
                     record->remoteRevision == peer_.remoteRevision && record->inputDevices == peer_.inputDevices;
  if (!holds) throw ZYLSecurityError::staleAuthorization();
}

bool ZYLLocalDesktopPairPermission::permits() {
  if (!incomingCurrent()) return false;
  platform::Nanoseconds now;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    now = platform::monotonicNow();
    if (provedUntil_ > now) return true;
  }
  bool proved = true;
  try {
    checkTrust();
  } catch (...) {
    // Any failure of the proof, a store that cannot be read included, ends the permission.
    proved = false;
  }
  if (!proved) {
    close();
    return false;
  }
  std::lock_guard lock(mutex_);
  // close() may have run while the store was read without the lock; a good proof must not override
  // it.
  if (closed_) return false;
  // Counts from before the read: if that took 20 ms, 30 ms of the window remain.
  provedUntil_ = now + kProofWindow;
  return true;
}

bool ZYLLocalDesktopPairPermission::permitsCached() {
  if (!incomingCurrent()) return false;
  std::lock_guard lock(mutex_);
  return !closed_ && provedUntil_ > platform::monotonicNow();
}

void ZYLLocalDesktopPairPermission::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  if (incoming_) incoming_->close();
}

}  // namespace zyl::core
