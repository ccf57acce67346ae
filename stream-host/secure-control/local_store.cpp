/*
 * Decides which stored trust records count as current, namely those not revoked and carrying the
 * store's epoch, and makes changes to them. remember builds or refreshes a record from what the
 * peer sent and passes it to accept, which compares and writes under the lock; policy changes or
 * revokes a stored record under the same lock. The binding, made of the keys and revisions of a
 * device's current records, lets accept notice a change since the caller looked.
 */
#include "stream-host/secure-control/local_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/application_support.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"
#include "stream-host/secure-control/input_selection.hpp"

namespace zyl::host {

namespace fs = std::filesystem;
using smart::ZYLSmartError;
using smart::DesktopWire::Failure;

namespace {

[[noreturn]] void fail(const char* code) { throw ZYLSmartError(code, false, 0); }

std::string bindingOf(std::vector<ZYLLocalRecord> records) {
  // Sorting makes the result independent of the order in which records are read. Keys A and B with
  // revisions 1 and 2 give "A1B2"; no records give an empty binding.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  std::string binding;
  for (const auto& record : records) binding += record.key + record.revision;
  return binding;
}

std::vector<ZYLLocalRecord> ofDevice(std::vector<ZYLLocalRecord> records, std::string_view id) {
  std::erase_if(records, [id](const ZYLLocalRecord& record) { return record.id != id; });
  return records;
}

}  // namespace

fs::path ZYLLocalStore::defaultRoot() {
  return platform::applicationSupportDirectory() / "ZYL Stream Host" / "Desktop";
}

ZYLLocalStore::ZYLLocalStore(std::string id, std::string key, std::string role, std::optional<fs::path> root)
    : id_(std::move(id)), key_(std::move(key)), role_(std::move(role)), root_(root ? std::move(*root) : defaultRoot()) {
  if (id_.empty() || id_.size() > 128 || !DesktopPermissionFiles::validFingerprint(key_) ||
      (role_ != "host" && role_ != "player"))
    throw Failure::invalid();
}

std::vector<ZYLLocalRecord> ZYLLocalStore::currentRecords(const std::string& epoch) const {
  auto records = all();
  std::erase_if(records, [&epoch](const ZYLLocalRecord& record) { return record.revoked || record.epoch != epoch; });
  return records;
}

std::vector<ZYLLocalRecord> ZYLLocalStore::records() const { return currentRecords(epoch()); }

std::optional<ZYLLocalRecord> ZYLLocalStore::find(std::string_view key) const {
  // The key becomes part of a file name below, so its form is checked first.
  if (!DesktopPermissionFiles::validFingerprint(key)) throw Failure::invalid();
  struct stat marker{};
  // While a ".mutating" marker exists for a key, its record is treated as absent. lstat does not
  // follow links, so even a dangling link of that name counts.
  if (::lstat((root_ / (prefix() + std::string(key) + ".mutating")).c_str(), &marker) == 0) return std::nullopt;
  auto record = read(key, false);
  if (!record || record->revoked || record->epoch != epoch()) return std::nullopt;
  return record;
}

bool ZYLLocalStore::current(const ZYLLocalRecord& record, int inputs) const noexcept {
  // Inputs beyond the grant are refused before the store is read: 6 against a grant of 2 leaves 4.
  if ((inputs & ~record.inputDevices) != 0) return false;
  try {
    auto stored = find(record.key);
    if (!stored) return false;
    // autoJoin is a local preference, so a copy that differs only there still counts as current.
    stored->autoJoin = record.autoJoin;
    return *stored == record;
  } catch (...) {
    // This function is noexcept, so a failed read means not current.
    return false;
  }
}

std::string ZYLLocalStore::binding(std::string_view id) const { return binding(records(), id); }

std::string ZYLLocalStore::binding(std::vector<ZYLLocalRecord> records, std::string_view id) {
  return bindingOf(ofDevice(std::move(records), id));
}

ZYLLocalRecord ZYLLocalStore::remember(const ZYLLocalRecord& remote, std::string_view peerID, std::string_view peerKey,
                                       std::string_view name, std::string_view address, std::string_view platform,
                                       std::string_view expectedBinding) {
  // The remote record describes this device from the peer's side: its id, key and peerRole must be
  // ours, and its localRole the other one.
  if (remote.id != id_ || remote.key != key_ || remote.peerRole != role_ || remote.localRole == role_ ||
      remote.revoked)
    fail("identity_changed");

  const auto existing = find(peerKey);
  ZYLLocalRecord base;
  if (existing && existing->pairId == remote.pairId) {
    // Within the same pairing the local record is the base, which keeps its revision and this
    // side's own choices.
    base = *existing;
  } else {
    // A new pairing under a known peer key replaces the old record.
    ZYLLocalRecord fresh;
    fresh.id = peerID;
    fresh.key = peerKey;
    fresh.name = name;
    fresh.address = address;
    fresh.platform = platform;
    fresh.localRole = role_;
    fresh.peerRole = remote.localRole;
    fresh.pairId = remote.pairId;
    fresh.revision = smart::DesktopWire::nonce();
    fresh.inputDevices = remote.inputDevices;
    // A player's new record starts with autoJoin on, a host's with it off.
    fresh.autoJoin = role_ == "player";
    fresh.revoked = false;
    fresh.remoteRevision = remote.revision;
    fresh.availableInputs = remote.availableInputs;
    fresh.epoch = epoch();
    // The fields come partly from the peer, so the new record passes the engine's full check
    // before it is used.
    base = ZYLLocalRecord::parse(fresh.json());
  }
  if (base.id != peerID || base.revoked) fail("identity_changed");

  base.address = address;
  base.remoteRevision = remote.revision;
  base.availableInputs = remote.availableInputs;
  // The host decides what a player may use; a host keeps its own grant.
  const int requested = role_ == "player" ? remote.inputDevices : base.inputDevices;
  const ZYLInputSelection selection(requested, remote.availableInputs, std::nullopt);
  // Only a changed grant brings a new revision. A new address or offer alone leaves it, so
  // requests accepted on that revision stay valid.
  if (selection.selected != base.inputDevices) {
    base.inputDevices = selection.selected;
    base.revision = smart::DesktopWire::nonce();
  }
  return accept(base, expectedBinding);
}

ZYLLocalRecord ZYLLocalStore::accept(const ZYLLocalRecord& record, std::string_view expectedBinding) {
  // Called for its effect: a missing epoch is created now, before the lock is taken.
  epoch();
  const auto held = lock();
  // Under the lock the epoch is only read: creating it would take the lock
  // again and wait for ourselves.
  const auto epoch = storedEpoch();
  if (!epoch) fail("local_epoch_invalid");
  // Read again under the lock, so a change made after the caller obtained its binding shows up as
  // a mismatch.
  const auto device = ofDevice(currentRecords(*epoch), record.id);
  if (bindingOf(device) != expectedBinding) fail("identity_changed");
  // One device identifier is bound to one key.
  if (std::any_of(device.begin(), device.end(), [&](const auto& stored) { return stored.key != record.key; }))
    fail("identity_changed");
  if (record.epoch != *epoch || record.localRole != role_ || record.peerRole == role_ || record.revoked)
    fail("identity_changed");

  ZYLLocalRecord result = record;
  for (const auto& stored : device) {
    if (stored.key != record.key || stored.pairId != record.pairId || stored.peerRole != record.peerRole) continue;
    // The local preference survives a renewed pairing.
    result.autoJoin = stored.autoJoin;
    // Nothing is written when the stored record is already the same.
    if (result == stored) return stored;
  }
  write(result);
  return result;
}

ZYLLocalRecord ZYLLocalStore::policy(const ZYLLocalRecord& record, bool autoJoin, int inputs, bool revoke,
                                     int offeredNow) {
  const auto held = lock();
  const auto stored = read(record.key, false);
  // The caller's copy must equal the stored record in every field, autoJoin included, so a
  // decision based on an outdated copy fails.
  if (!stored || *stored != record || stored->revoked) fail("trust_changed");
  // Only a host can widen the offer: 3 available and 4 offered now allow 7, while a player stays
  // at 3.
  const int allowed = stored->availableInputs | (role_ == "host" ? offeredNow : 0);
  if (ZYLInputSelection(inputs, allowed, std::nullopt).requiresReview) fail("trust_changed");

  ZYLLocalRecord result = *stored;
  result.autoJoin = autoJoin;
  if (revoke) {
    // A revoked record is written with no inputs and not deleted. Its new revision also ends the
    // match for requests that rest on the old one.
    result.inputDevices = 0;
    result.revoked = true;
    result.revision = smart::DesktopWire::nonce();
    write(result);
  } else if (inputs != stored->inputDevices) {
    result.inputDevices = inputs;
    result.availableInputs = allowed;
    result.revision = smart::DesktopWire::nonce();
    write(result);
  } else if (autoJoin != stored->autoJoin) {
    // A change of autoJoin alone keeps the revision, so bindings and accepted requests stay valid.
    persist(result);
  }
  return result;
}

}  // namespace zyl::host
