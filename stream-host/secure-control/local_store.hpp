#pragma once
// The local trust records of one local identity (this device's identifier,
// key fingerprint and role), one file per peer in an owner-only folder that
// the application shares with its engine worker. A host store and a player
// store live side by side in the same folder: every name starts with
// "local-<role>-<own key>-".
//
// Files of a store (prefix = "local-<role>-<own key>-"):
//   prefix + <peer key> + ".json"      the record about that peer
//   prefix + "epoch"                   32 lower-case hex digits, no line end
//   prefix + "lock"                    carries the store's exclusive flock
//   prefix + <peer key> + ".mutating"  the revision being written (a marker)
// Records of another epoch, and revoked records, count as absent everywhere
// except in policy() and in the listing itself. Record files are never
// deleted; at most kRecordLimit of them may exist.
//
// The store keeps no state beyond its four fields: every call reads the
// files anew, so stores opened on the same folder by any thread or process
// see each other's writes. accept() and policy() run under the store lock
// (excluding other threads and processes alike); reads take no lock and see
// a record file before or after a write, never half of it. The lock is not
// re-entrant. Every method may be called from any thread.
//
// Failures: smart::DesktopWire::Failure::invalid() ("invalid_request") for
// argument, file, folder and permission problems; smart::ZYLSmartError with
// "identity_changed", "trust_changed", "trust_store_full",
// "local_epoch_invalid"; record check failures as ZYLLocalRecord says;
// folder creation and listing errors as std::filesystem::filesystem_error.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-host/secure-control/local_record.hpp"

namespace zyl::host {

class ZYLLocalStore {
 public:
  // Posted synchronously on the writing thread before a record file
  // changes, with "key" (the peer), "role" and "identityKey" (the store's).
  static constexpr std::string_view willChange = "ZYLStream.Local.WillChange";
  static constexpr std::size_t kRecordLimit = 512;

  // The Application Support folder + "ZYL Stream Host/Desktop".
  static std::filesystem::path defaultRoot();

  // `id` 1..128 bytes, `key` 64 lower-case hex digits, `role` "host" or
  // "player", else invalid. No file is touched.
  ZYLLocalStore(std::string id, std::string key, std::string role,
                std::optional<std::filesystem::path> root = std::nullopt);
  ZYLLocalStore(const ZYLLocalStore&) = delete;
  ZYLLocalStore& operator=(const ZYLLocalStore&) = delete;

  const std::string& id() const { return id_; }
  const std::string& key() const { return key_; }
  const std::string& role() const { return role_; }
  const std::filesystem::path& root() const { return root_; }

  // The store's epoch, created on first use and never changed.
  std::string epoch() const;
  // The current records (not revoked, this epoch), in listing order.
  std::vector<ZYLLocalRecord> records() const;
  // The current record of a peer key; none while a write of it is under way
  // (or was interrupted). A malformed key is invalid.
  std::optional<ZYLLocalRecord> find(std::string_view key) const;
  // Whether a record held from earlier still authorises `inputs`: it grants
  // them and the stored record equals it apart from autoJoin. Never throws;
  // a mask outside the record's grant answers false without reading a file.
  bool current(const ZYLLocalRecord& record, int inputs) const noexcept;
  // The device's current records sorted by key, key + revision of each
  // concatenated; "" without any. Read it when an exchange with the device
  // begins and hand it back as `expectedBinding` when committing.
  std::string binding(std::string_view id) const;
  // The same binding over records read earlier (a snapshot of records()).
  static std::string binding(std::vector<ZYLLocalRecord> records, std::string_view id);

  // Stores this side's record about a peer that has just accepted a pairing,
  // built from `remote` (the peer's record about this device), and returns
  // it as stored. A remote record that is not about this store's identity
  // and role, or is revoked, is "identity_changed" before any file is read.
  ZYLLocalRecord remember(const ZYLLocalRecord& remote, std::string_view peerID, std::string_view peerKey,
                          std::string_view name, std::string_view address, std::string_view platform,
                          std::string_view expectedBinding);
  // Commits `record` unless the device's binding moved away from
  // `expectedBinding` ("identity_changed"); keeps the stored autoJoin of the
  // same pairing, and writes nothing when that leaves the stored record.
  ZYLLocalRecord accept(const ZYLLocalRecord& record, std::string_view expectedBinding);
  // Changes the local preference, the granted inputs, or revokes (inputs 0
  // and a new revision). `record` must equal the stored one
  // ("trust_changed"). Only autoJoin changing rewrites the file quietly:
  // same revision, no marker, no notification, no lease cleanup.
  // `offeredNow` is what a host can inject now: a host's grant may reach it
  // beyond what the pairing was accepted with (a pairing accepted while the
  // session was locked offered nothing), and a changed grant keeps it.
  ZYLLocalRecord policy(const ZYLLocalRecord& record, bool autoJoin, int inputs, bool revoke, int offeredNow = 0);

 private:
  // The file layer.
  std::string prefix() const;
  std::optional<ZYLLocalRecord> read(std::string_view key, bool listed) const;
  std::vector<ZYLLocalRecord> all() const;
  // Holds the store lock until the descriptor closes.
  [[nodiscard]] platform::UniqueFd lock() const;
  // The epoch file's value; none when the file is missing.
  std::optional<std::string> storedEpoch() const;
  std::vector<ZYLLocalRecord> currentRecords(const std::string& epoch) const;
  void write(const ZYLLocalRecord& record) const;
  void removeLeases(const ZYLLocalRecord& record) const;
  void persist(const ZYLLocalRecord& record) const;

  std::string id_;
  std::string key_;
  std::string role_;
  std::filesystem::path root_;
};

}  // namespace zyl::host
