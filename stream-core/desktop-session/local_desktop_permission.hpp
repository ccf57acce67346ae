#pragma once
// The standing permission of one local desktop session's pair: asked before
// each network step of the session, inside its dial's handshake, and by the
// stream receiver for every datagram. It proves the pair against the trust
// store at most once per proof window and closes for good on the first
// failed proof, on a trust-store change that concerns the pair, or when the
// session fences or ends it; closing also ends the host's offered stream.
//
// Shared ownership (create()); every method may be called from any thread.
// One mutex guards `closed` and the proof's end; it is never held while the
// trust store is read or while the offered stream's own lock is taken (the
// stream's lock is taken after this one is released), so the store's change
// notification, which arrives on whichever thread changes the store and
// under the store's lock, cannot close a lock-order cycle.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/notification_center.hpp"
#include "stream-core/local/local_desktop_media.hpp"
#include "stream-core/local/local_incoming_stream.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

class ZYLLocalDesktopPairPermission final : public ZYLLocalDesktopPermission,
                                            public std::enable_shared_from_this<ZYLLocalDesktopPairPermission> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // How long one successful proof answers for the pair: a datagram path
  // touches the store at most this often.
  static constexpr std::chrono::milliseconds kProofWindow{50};

  // Starts open with an expired proof, so the first question proves. With
  // `service` (the store's keychain service), observes the store's change
  // notification until the permission is released.
  static std::shared_ptr<ZYLLocalDesktopPairPermission> create(std::shared_ptr<ZYLLocalPairingTrust> store,
                                                               ZYLLocalTrustRecord peer,
                                                               std::optional<std::string> service = std::nullopt,
                                                               std::shared_ptr<ZYLLocalIncomingStream> incoming = {});
  ZYLLocalDesktopPairPermission(Passkey, std::shared_ptr<ZYLLocalPairingTrust> store, ZYLLocalTrustRecord peer,
                                std::shared_ptr<ZYLLocalIncomingStream> incoming);
  ZYLLocalDesktopPairPermission(const ZYLLocalDesktopPairPermission&) = delete;
  ZYLLocalDesktopPairPermission& operator=(const ZYLLocalDesktopPairPermission&) = delete;

  // Never throws and never reopens: false once closed or once the offered
  // stream is no longer current; true inside the proof window; otherwise
  // proves now, and a failed proof closes the permission.
  bool permits() override;
  // The last proof's answer without a new one: false once the window passed.
  bool permitsCached() override;
  void close() override;
  const ZYLLocalTrustRecord& peer() const override { return peer_; }

  // Proves the pair now: the store's player-role binding of the peer's id
  // must still hold the peer's record unchanged (key, epoch, pair id, both
  // revisions, granted inputs), not revoked, bound to the peer's key under
  // the peer's epoch. Otherwise ZYLSecurityError::staleAuthorization; a
  // failed read of the store is thrown as it came.
  void checkTrust() const;

 private:
  void observe(std::string service);
  bool incomingCurrent() const;

  const std::shared_ptr<ZYLLocalPairingTrust> store_;
  const ZYLLocalTrustRecord peer_;
  const std::shared_ptr<ZYLLocalIncomingStream> incoming_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  platform::Nanoseconds provedUntil_;
  platform::NotificationCenter::Token observer_;  // last: removed first
};

}  // namespace zyl::core
