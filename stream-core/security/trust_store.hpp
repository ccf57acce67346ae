#pragma once
// What this device trusts, per namespace: the key fingerprints of paired
// devices with their names, the binding of each device id to one
// fingerprint, and the local trust records of pairs made on the local
// network. Everything lives in the keychain as generic passwords of one
// service, tied together by an epoch that revokeAll() replaces so that
// anything captured before a reset is refused as stale.
//
// Keychain items (service = namespace + ".device-access"):
//   "epoch"                  "initial" or 32 lower-case hex
//   "device:<id>"            the fingerprint bound to that device id
//   "key:<fingerprint>"      the display name of a trusted device
//   "local:<role>:<id>"      a local trust record, compact JSON sorted by name
//
// Shared ownership (create()); every method may be called from any thread.
// Each object serialises its keychain work under one non-recursive mutex.
// Changes are announced with the notification `willChange` on the default
// notification centre, posted synchronously on the calling thread, under
// that lock, before the change is written: observers must not call back into
// the store. Once written, every change (a new trust too) is announced with
// `didChange`, also under the lock. Separate objects of one namespace share
// the items but not the lock.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keychain.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::core {

// What the store knows of a peer's key; returned by inspect() and thrown by
// verify() when the peer is not trusted under its device id.
class ZYLIdentityChange : public Error {
 public:
  ZYLIdentityChange() = default;
  ZYLIdentityChange(std::string peer, std::string previous, std::string presented, std::string deviceID,
                    std::string epoch)
      : peer(std::move(peer)),
        previous(std::move(previous)),
        presented(std::move(presented)),
        deviceID(std::move(deviceID)),
        epoch(std::move(epoch)) {}

  std::string peer;       // the caller's name for the peer ("tls" from the transport)
  std::string previous;   // the fingerprint bound to deviceID; empty on first contact
  std::string presented;  // the fingerprint the peer presented
  std::string deviceID;
  std::string epoch;      // the store's epoch when the change was observed

  const char* what() const noexcept override { return "identity_changed"; }

  friend bool operator==(const ZYLIdentityChange& a, const ZYLIdentityChange& b) {
    return a.peer == b.peer && a.previous == b.previous && a.presented == b.presented && a.deviceID == b.deviceID &&
           a.epoch == b.epoch;
  }
};

// What the store holds for one local pair.
struct ZYLLocalBinding {
  std::string epoch;                         // the store's current epoch
  std::optional<std::string> fingerprint;    // "device:" item, else the stored record's key
  std::optional<ZYLLocalTrustRecord> record; // the stored record, revoked or not

  friend bool operator==(const ZYLLocalBinding&, const ZYLLocalBinding&) = default;
};

// The part of the store the local pairing receiver needs.
class ZYLLocalPairingTrust {
 public:
  virtual ~ZYLLocalPairingTrust() = default;
  virtual ZYLLocalBinding localBinding(std::string_view id, ZYLLocalRole role) = 0;
  virtual void storeLocal(const ZYLLocalTrustRecord& record, std::string_view key, const ZYLLocalBinding& expected,
                          std::stop_token stop = {}) = 0;
  virtual void revokeLocal(const ZYLLocalTrustRecord& record) = 0;
};

class ZYLTrustStore final : public ZYLLocalPairingTrust, public std::enable_shared_from_this<ZYLTrustStore> {
  // Only create() constructs a store (the local policy check needs shared_from_this).
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using LocalBinding = ZYLLocalBinding;

  static constexpr std::string_view willChange = "ZYLStream.TrustStore.WillChange";
  static constexpr std::string_view didChange = "ZYLStream.TrustStore.DidChange";

  struct DevicesAndLocalHosts {
    std::map<std::string, std::string> devices;  // fingerprint -> name
    std::vector<ZYLLocalTrustRecord> localHosts;  // current pairs whose local role is player
  };
  struct DevicesAndLocalPeers {
    std::map<std::string, std::string> devices;  // fingerprint -> name ("key:" items only)
    std::vector<ZYLLocalTrustRecord> localPeers;  // current pairs of the asked local role
  };

  // The store of `nameSpace` in the process's default keychain.
  static std::shared_ptr<ZYLTrustStore> create(std::string_view nameSpace);
  ZYLTrustStore(Passkey, std::string_view nameSpace);
  ZYLTrustStore(const ZYLTrustStore&) = delete;
  ZYLTrustStore& operator=(const ZYLTrustStore&) = delete;

  const std::string& service() const { return service_; }

  // Failures below: ZYLSecurityError (keychain, invalidFingerprint,
  // staleAuthorization); "record errors" are ZYLControlError and
  // platform::JsonError from a malformed stored record or id.

  // The current epoch, created as "initial" when missing.
  std::string authorizationEpoch();

  // The binding of deviceID against the presented fingerprint. Writes only
  // the epoch when it is missing.
  ZYLIdentityChange inspect(std::string_view peer, std::string_view fingerprint, std::string_view deviceID);
  // Returns when the fingerprint is trusted and deviceID (may be empty) is
  // bound to it or unbound (then it is bound now); otherwise throws the
  // ZYLIdentityChange.
  void verify(std::string_view peer, std::string_view fingerprint, std::string_view deviceID);
  // Trusts the presented key of a change from inspect(); an empty name
  // stores the change's peer. Stale when the epoch or binding moved since.
  void trust(const ZYLIdentityChange& change, std::string_view name);
  // Never fails: any failure is false.
  bool isTrusted(std::string_view fingerprint);
  // Untrusts the key and revokes its local records; "device:" items stay.
  void revoke(std::string_view fingerprint);
  // Removes every item and starts a fresh random epoch.
  void revokeAll();

  std::map<std::string, std::string> trustedDevices();
  DevicesAndLocalHosts trustedDevicesAndLocalHosts();
  DevicesAndLocalPeers trustedDevicesAndLocalPeers(ZYLLocalRole role);

  ZYLLocalBinding localBinding(std::string_view id, ZYLLocalRole role) override;
  // Compare-and-write: `expected` must still be the binding, under the
  // record's epoch, and not bound to another key. A stopped token is
  // CancellationError with nothing written.
  void storeLocal(const ZYLLocalTrustRecord& record, std::string_view key, const ZYLLocalBinding& expected,
                  std::stop_token stop = {}) override;
  // The stored record when it is current (not revoked, this epoch).
  std::optional<ZYLLocalTrustRecord> localRecord(std::string_view id, ZYLLocalRole role);
  // Returns when `record` still authorises a peer presenting `key`.
  void requireLocalPeer(const ZYLLocalTrustRecord& record, std::string_view key);
  void revokeLocal(const ZYLLocalTrustRecord& record) override;
  // Rewrites the stored pair (local role player) with the new auto-join flag.
  void setLocalHostAutoJoin(bool autoJoin, const ZYLLocalTrustRecord& expected);

  // authorized(deviceID) without a record; with one, a local check that the
  // record is this device's host-side pair with deviceID and then
  // requireLocalPeer. The check keeps the store alive.
  ZYLPeerTrustPolicy controlPolicy(std::string_view deviceID, const std::optional<ZYLLocalTrustRecord>& localPeer);

 private:
  struct Snapshot {
    std::map<std::string, std::string> devices;
    std::vector<ZYLLocalTrustRecord> records;
  };

  // Takes the lock: "key:" items and current local records (of `role` only,
  // without their names, when given).
  Snapshot trustedSnapshot(std::optional<ZYLLocalRole> role);

  // The non-static helpers below need mutex_ held.
  std::optional<std::string> read(const std::string& account) const;
  void write(std::string_view value, const std::string& account) const;
  void remove(const std::string& account) const;
  std::vector<std::string> accounts() const;
  void notifyChange(const std::optional<std::string>& fingerprint) const;
  void notifyChanged() const;
  std::string epoch() const;
  static std::string randomEpoch();
  static std::string localAccount(std::string_view id, ZYLLocalRole role);
  static ZYLLocalTrustRecord checkedLocalRecord(std::string_view text, std::string_view account);
  void writeLocal(const ZYLLocalTrustRecord& record, const std::string& account) const;
  ZYLLocalBinding readLocalBinding(std::string_view id, ZYLLocalRole role) const;

  const std::string service_;
  const platform::Keychain keychain_;
  std::mutex mutex_;
};

}  // namespace zyl::core
