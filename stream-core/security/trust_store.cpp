/*
 * Keeps trust decisions as keychain items under one service: the epoch, a key per device id, a
 * name per trusted key, and a JSON record per local pair. Callers read a state (inspect,
 * localBinding) and later hand it back with the change (trust, storeLocal); if the store has moved
 * on, the change is refused as stale. Items are accessed with mutex_ held, which the private
 * helpers leave to their callers. A willChange notice goes out before trust is taken away;
 * didChange follows once trust, a revoke or a pair update is complete.
 */
#include "stream-core/security/trust_store.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "platform/json.hpp"
#include "platform/notification_center.hpp"
#include "platform/secure_random.hpp"
#include "platform/text.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;

namespace {

constexpr std::string_view kEpochAccount = "epoch";
constexpr std::string_view kInitialEpoch = "initial";
constexpr std::string_view kDevicePrefix = "device:";
constexpr std::string_view kKeyPrefix = "key:";
constexpr std::string_view kLocalPrefix = "local:";
constexpr std::size_t kMaximumDeviceID = 128;
constexpr std::size_t kMaximumStoredRecord = 16384;

// Uppercase is refused, not converted: the fingerprint becomes part of an account name, and one
// key must not have two spellings there.
bool isFingerprint(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void checkFingerprint(std::string_view fingerprint, std::string_view deviceID) {
  if (!isFingerprint(fingerprint) || deviceID.size() > kMaximumDeviceID) throw ZYLSecurityError::invalidFingerprint();
}

std::string account(std::string_view prefix, std::string_view name) {
  std::string text(prefix);
  text += name;
  return text;
}

// Inputs off, revoked, and a fresh revision; everything else kept.
ZYLLocalTrustRecord revokedForm(ZYLLocalTrustRecord record) {
  record.inputDevices = {};
  record.revoked = true;
  try {
    // The new revision makes copies of the record held elsewhere differ from the stored one.
    // Without random bytes there is no revoked form, so the failure is reported as a keychain
    // error.
    record.revision = platform::randomHex32();
  } catch (const std::runtime_error&) {
    throw ZYLSecurityError::keychain(platform::kRandomFailure);
  }
  return record;
}

}  // namespace

std::shared_ptr<ZYLTrustStore> ZYLTrustStore::create(std::string_view nameSpace) {
  return std::make_shared<ZYLTrustStore>(Passkey{}, nameSpace);
}

ZYLTrustStore::ZYLTrustStore(Passkey, std::string_view nameSpace)
    : service_(std::string(nameSpace) + ".device-access"), keychain_() {}

// --- keychain items (mutex_ held) ---

std::optional<std::string> ZYLTrustStore::read(const std::string& account) const {
  platform::Bytes value;
  const auto status = keychain_.copyPassword(service_, account, value);
  // A missing item is a normal answer; other failures throw, so that a keychain that cannot be
  // read is not mistaken for one that holds nothing.
  if (status == platform::kKeychainItemNotFound) return std::nullopt;
  if (status != platform::kKeychainSuccess) throw ZYLSecurityError::keychain(status);
  if (!platform::isUTF8(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()))) throw ZYLSecurityError::keychain(0);
  return std::string(value.begin(), value.end());
}

void ZYLTrustStore::write(std::string_view value, const std::string& account) const {
  const auto status = keychain_.setPassword(service_, account, platform::asBytes(value));
  if (status != platform::kKeychainSuccess) throw ZYLSecurityError::keychain(status);
}

void ZYLTrustStore::remove(const std::string& account) const {
  const auto status = keychain_.deletePassword(service_, account);
  if (status != platform::kKeychainSuccess && status != platform::kKeychainItemNotFound)
    throw ZYLSecurityError::keychain(status);
}

std::vector<std::string> ZYLTrustStore::accounts() const {
  std::vector<std::string> names;
  const auto status = keychain_.listAccounts(service_, names);
  if (status == platform::kKeychainItemNotFound) return {};
  if (status != platform::kKeychainSuccess) throw ZYLSecurityError::keychain(status);
  std::erase_if(names, [](const std::string& name) { return name.empty(); });
  return names;
}

void ZYLTrustStore::notifyChange(const std::optional<std::string>& fingerprint) const {
  platform::UserInfo info{{"service", service_}};
  if (fingerprint) info.emplace("fingerprint", *fingerprint);
  platform::NotificationCenter::defaultCenter().post(std::string(willChange), info);
}

void ZYLTrustStore::notifyChanged() const {
  platform::NotificationCenter::defaultCenter().post(std::string(didChange), platform::UserInfo{{"service", service_}});
}

std::string ZYLTrustStore::epoch() const {
  const std::string name(kEpochAccount);
  // Asking for the epoch may write: the first caller on an empty keychain stores "initial", so
  // later changes have a value to be compared with.
  if (auto current = read(name)) return *current;
  write(kInitialEpoch, name);
  return std::string(kInitialEpoch);
}

std::string ZYLTrustStore::randomEpoch() {
  std::array<std::uint8_t, 16> bytes{};
  if (const auto status = platform::fillRandom(bytes); status != 0) throw ZYLSecurityError::keychain(status);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

std::string ZYLTrustStore::localAccount(std::string_view id, ZYLLocalRole role) {
  // The id passes the wire text check before it enters the name; host and dev-1 give
  // "local:host:dev-1". Building the name from id and role lets checkedLocalRecord compare it with
  // where the record was found.
  const std::string checked = ZYLLocalWire::text(Json(std::string(id)), 128);
  std::string name(kLocalPrefix);
  name += role.wireText();
  name += ':';
  name += checked;
  return name;
}

ZYLLocalTrustRecord ZYLTrustStore::checkedLocalRecord(std::string_view text, std::string_view account) {
  if (text.size() >= kMaximumStoredRecord) throw ZYLControlError::invalidResponse();
  const Json object = platform::parseJson(text);
  if (!object.is_object()) throw ZYLControlError::invalidResponse();
  ZYLLocalTrustRecord record = ZYLLocalTrustRecord::parse(object);
  // A record copied under another device's or role's account would still parse; rebuilding the
  // name from its own fields exposes it.
  if (localAccount(record.id, record.localRole) != account) throw ZYLSecurityError::staleAuthorization();
  return record;
}

void ZYLTrustStore::writeLocal(const ZYLLocalTrustRecord& record, const std::string& account) const {
  // Only what survives its own parser is stored.
  const auto checked = ZYLLocalTrustRecord::parse(record.json());
  write(platform::writeJsonSorted(checked.json()), account);
}

// The device item and the pair must name the same key. If only the pair exists, its key serves as
// the binding's fingerprint. Revoked records and records of an older epoch are returned too, so
// callers have to test for these.
ZYLLocalBinding ZYLTrustStore::readLocalBinding(std::string_view id, ZYLLocalRole role) const {
  const std::string name = localAccount(id, role);
  std::optional<ZYLLocalTrustRecord> record;
  if (const auto text = read(name)) record = checkedLocalRecord(*text, name);
  const auto device = read(account(kDevicePrefix, id));
  if (record && device && *device != record->key) throw ZYLSecurityError::staleAuthorization();
  ZYLLocalBinding binding{epoch(), device, record};
  if (!binding.fingerprint && record) binding.fingerprint = record->key;
  return binding;
}

// --- devices ---

std::string ZYLTrustStore::authorizationEpoch() {
  std::lock_guard lock(mutex_);
  return epoch();
}

ZYLIdentityChange ZYLTrustStore::inspect(std::string_view peer, std::string_view fingerprint,
                                         std::string_view deviceID) {
  checkFingerprint(fingerprint, deviceID);
  std::lock_guard lock(mutex_);
  std::string previous = read(account(kDevicePrefix, deviceID)).value_or("");
  return {std::string(peer), std::move(previous), std::string(fingerprint), std::string(deviceID), epoch()};
}

// Passes in two cases: the key is trusted and the device is bound to it, or the key is trusted and
// the device is unbound, which then binds it unless the id is empty. Otherwise the thrown change
// reports the bound key as previous, ready to be passed to trust.
void ZYLTrustStore::verify(std::string_view peer, std::string_view fingerprint, std::string_view deviceID) {
  checkFingerprint(fingerprint, deviceID);
  std::lock_guard lock(mutex_);
  const std::string deviceAccount = account(kDevicePrefix, deviceID);
  const std::string bound = deviceID.empty() ? std::string() : read(deviceAccount).value_or("");
  if (read(account(kKeyPrefix, fingerprint))) {
    if (bound.empty()) {
      if (!deviceID.empty()) write(fingerprint, deviceAccount);
      return;
    }
    if (bound == fingerprint) return;
  }
  throw ZYLIdentityChange(std::string(peer), bound, std::string(fingerprint), std::string(deviceID), epoch());
}

void ZYLTrustStore::trust(const ZYLIdentityChange& change, std::string_view name) {
  checkFingerprint(change.presented, change.deviceID);
  if (!change.previous.empty() && !isFingerprint(change.previous)) throw ZYLSecurityError::invalidFingerprint();
  std::lock_guard lock(mutex_);
  const std::string current = epoch();
  const std::string deviceAccount = account(kDevicePrefix, change.deviceID);
  const std::string bound = read(deviceAccount).value_or("");
  // change.previous is what the caller saw. If it saw "" and the device has since been bound to
  // another key, writing now would overwrite a decision it does not know about.
  if (change.epoch != current || bound != change.previous) throw ZYLSecurityError::staleAuthorization();
  // The notice goes out while the old key is still stored. Presenting the same key again is no
  // replacement and skips this block, otherwise the key would be announced as lost.
  if (!change.previous.empty() && change.previous != change.presented) {
    notifyChange(change.previous);
    remove(account(kKeyPrefix, change.previous));
  }
  // If the second write fails, a key not trusted before stays untrusted, and verify refuses it
  // although the device is bound to it.
  write(change.presented, deviceAccount);
  write(name.empty() ? std::string_view(change.peer) : name, account(kKeyPrefix, change.presented));
  notifyChanged();
}

bool ZYLTrustStore::isTrusted(std::string_view fingerprint) {
  if (!isFingerprint(fingerprint)) return false;
  try {
    std::lock_guard lock(mutex_);
    return read(account(kKeyPrefix, fingerprint)).has_value();
  } catch (const std::exception&) {
    // There is no error to return here: a keychain failure counts as not trusted.
    return false;
  }
}

void ZYLTrustStore::revoke(std::string_view fingerprint) {
  checkFingerprint(fingerprint, {});
  std::lock_guard lock(mutex_);
  notifyChange(std::string(fingerprint));
  for (const auto& name : accounts()) {
    if (!name.starts_with(kLocalPrefix)) continue;
    const auto text = read(name);
    if (!text) continue;
    const auto record = checkedLocalRecord(*text, name);
    if (record.key == fingerprint && !record.revoked) writeLocal(revokedForm(record), name);
  }
  remove(account(kKeyPrefix, fingerprint));
  notifyChanged();
}

void ZYLTrustStore::revokeAll() {
  std::lock_guard lock(mutex_);
  // Drawn before the notice and the first write, so a failed draw changes nothing.
  const std::string fresh = randomEpoch();
  notifyChange(std::nullopt);
  // The new epoch goes in first: a failure part-way must never leave the
  // store without one, or the next read would bring back "initial" and with
  // it every identity change captured before any reset.
  write(fresh, std::string(kEpochAccount));
  for (const auto& name : accounts())
    if (name != kEpochAccount) remove(name);
  notifyChanged();
}

// --- listings ---

ZYLTrustStore::Snapshot ZYLTrustStore::trustedSnapshot(std::optional<ZYLLocalRole> role) {
  std::lock_guard lock(mutex_);
  const std::string current = epoch();
  Snapshot snapshot;
  for (const auto& name : accounts()) {
    const bool isKey = name.starts_with(kKeyPrefix);
    if (!isKey && !name.starts_with(kLocalPrefix)) continue;
    const auto text = read(name);
    if (!text) continue;
    if (isKey) {
      snapshot.devices[name.substr(kKeyPrefix.size())] = *text;
      continue;
    }
    // The record is checked before it is filtered, so a damaged item fails the listing even if its
    // role was not asked for.
    auto record = checkedLocalRecord(*text, name);
    if (record.revoked || record.epoch != current) continue;
    // Without a role, current pairs of both sides are listed and their names are merged into
    // devices; if a key item has the same fingerprint, the one read later wins. With a role,
    // devices keeps the key items alone.
    if (!role) {
      snapshot.devices[record.key] = record.name;
      snapshot.records.push_back(std::move(record));
    } else if (record.localRole == *role) {
      snapshot.records.push_back(std::move(record));
    }
  }
  return snapshot;
}

std::map<std::string, std::string> ZYLTrustStore::trustedDevices() { return trustedDevicesAndLocalHosts().devices; }

ZYLTrustStore::DevicesAndLocalHosts ZYLTrustStore::trustedDevicesAndLocalHosts() {
  auto snapshot = trustedSnapshot(std::nullopt);
  std::erase_if(snapshot.records, [](const ZYLLocalTrustRecord& record) { return record.localRole != ZYLLocalRole::player; });
  return {std::move(snapshot.devices), std::move(snapshot.records)};
}

ZYLTrustStore::DevicesAndLocalPeers ZYLTrustStore::trustedDevicesAndLocalPeers(ZYLLocalRole role) {
  auto snapshot = trustedSnapshot(role);
  return {std::move(snapshot.devices), std::move(snapshot.records)};
}

// --- local pairs ---

ZYLLocalBinding ZYLTrustStore::localBinding(std::string_view id, ZYLLocalRole role) {
  std::lock_guard lock(mutex_);
  return readLocalBinding(id, role);
}

void ZYLTrustStore::storeLocal(const ZYLLocalTrustRecord& record, std::string_view key, const ZYLLocalBinding& expected,
                               std::stop_token stop) {
  const std::string name = localAccount(record.id, record.localRole);
  std::lock_guard lock(mutex_);
  const auto current = readLocalBinding(record.id, record.localRole);
  // Three conditions: nothing changed since expected was read, the record belongs to the present
  // epoch, and a known key equals the one given. For a new device without a binding the last one
  // does not apply.
  if (current != expected || current.epoch != record.epoch || (current.fingerprint && *current.fingerprint != key))
    throw ZYLSecurityError::staleAuthorization();
  // The last point at which a stop can be honoured without leaving a stored pair behind.
  if (stop.stop_requested()) throw CancellationError();
  writeLocal(record, name);
  notifyChanged();
}

std::optional<ZYLLocalTrustRecord> ZYLTrustStore::localRecord(std::string_view id, ZYLLocalRole role) {
  std::lock_guard lock(mutex_);
  auto binding = readLocalBinding(id, role);
  if (!binding.record || binding.record->revoked || binding.record->epoch != binding.epoch) return std::nullopt;
  return std::move(binding.record);
}

void ZYLTrustStore::requireLocalPeer(const ZYLLocalTrustRecord& record, std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto binding = readLocalBinding(record.id, record.localRole);
  // The record presented must agree with the store in key, epoch and pair. authorizesSamePair is
  // used instead of full equality, so a changed name does not end a pair.
  const bool current = key == record.key && binding.fingerprint && *binding.fingerprint == key &&
                       binding.epoch == record.epoch && binding.record && binding.record->authorizesSamePair(record);
  if (!current) throw ZYLSecurityError::staleAuthorization();
}

void ZYLTrustStore::revokeLocal(const ZYLLocalTrustRecord& record) {
  const std::string name = localAccount(record.id, record.localRole);
  std::lock_guard lock(mutex_);
  const auto binding = readLocalBinding(record.id, record.localRole);
  // Full equality here, unlike requireLocalPeer: revokedForm is built from the caller's copy, so
  // one that differed would overwrite newer fields.
  if (!binding.record || *binding.record != record || record.revoked) throw ZYLSecurityError::staleAuthorization();
  notifyChange(record.key);
  writeLocal(revokedForm(record), name);
  notifyChanged();
}

void ZYLTrustStore::setLocalHostAutoJoin(bool autoJoin, const ZYLLocalTrustRecord& expected) {
  if (expected.localRole != ZYLLocalRole::player) throw ZYLSecurityError::staleAuthorization();
  const std::string name = localAccount(expected.id, ZYLLocalRole::player);
  std::lock_guard lock(mutex_);
  const auto binding = readLocalBinding(expected.id, ZYLLocalRole::player);
  const bool current = binding.record && binding.epoch == expected.epoch && binding.fingerprint &&
                       *binding.fingerprint == expected.key && binding.record->authorizesSamePair(expected) &&
                       binding.record->platform == expected.platform;
  if (!current) throw ZYLSecurityError::staleAuthorization();
  if (binding.record->autoJoin == autoJoin) return;
  // Starts from the stored record, so fields in which the caller's copy may differ, such as the
  // name, keep their stored value.
  ZYLLocalTrustRecord updated = *binding.record;
  updated.autoJoin = autoJoin;
  writeLocal(updated, name);
  notifyChanged();
}

ZYLPeerTrustPolicy ZYLTrustStore::controlPolicy(std::string_view deviceID,
                                                const std::optional<ZYLLocalTrustRecord>& localPeer) {
  if (!localPeer) return ZYLPeerTrustPolicy::authorized(std::string(deviceID));
  // The lambda owns a share of the store and copies of id and record, so the policy stays usable
  // after the caller drops its own. The store is asked at each check, hence a revoke also affects
  // policies created earlier.
  return ZYLPeerTrustPolicy::local(
      [store = shared_from_this(), deviceID = std::string(deviceID), record = *localPeer](const std::string& fingerprint) {
        if (record.id != deviceID || record.localRole != ZYLLocalRole::host)
          throw ZYLSecurityError::staleAuthorization();
        store->requireLocalPeer(record, fingerprint);
      });
}

}  // namespace zyl::core
