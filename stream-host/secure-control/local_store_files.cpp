// The local store's file layer: names, reads, listing, the lock, the epoch
// file and the full write of one record.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/notification_center.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"
#include "stream-host/secure-control/local_store.hpp"

namespace zyl::host {

namespace fs = std::filesystem;
using platform::Json;
using platform::UniqueFd;
using smart::ZYLSmartError;
using smart::DesktopWire::Failure;

namespace {

constexpr std::string_view kRecordSuffix = ".json";
constexpr std::string_view kMarkerSuffix = ".mutating";
constexpr std::string_view kLeasePrefix = "lease-";

[[noreturn]] void fail(const char* code) { throw ZYLSmartError(code, false, 0); }

bool isEpoch(std::string_view text) {
  return text.size() == 32 &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The key and epoch of the trust record a desktop authorization lease rests
// on; none when the lease does not decode or carries no record.
std::optional<std::pair<std::string, std::string>> leaseRecord(const std::string& bytes) {
  try {
    const Json lease = smart::ZYLSmartJSON::object(bytes);
    const auto record = lease.find("localRecord");
    if (record == lease.end() || !record->is_object()) return std::nullopt;
    const auto key = record->find("key");
    const auto epoch = record->find("epoch");
    if (key == record->end() || !key->is_string() || epoch == record->end() || !epoch->is_string())
      return std::nullopt;
    return std::pair{key->get<std::string>(), epoch->get<std::string>()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string ZYLLocalStore::prefix() const { return "local-" + role_ + "-" + key_ + "-"; }

std::optional<ZYLLocalRecord> ZYLLocalStore::read(std::string_view key, bool listed) const {
  if (!DesktopPermissionFiles::validFingerprint(key)) throw Failure::invalid();
  const auto bytes = DesktopPermissionFiles::read(prefix() + std::string(key) + std::string(kRecordSuffix), root_);
  if (!bytes) {
    if (listed) fail("trust_changed");
    return std::nullopt;
  }
  const Json object = smart::ZYLSmartJSON::object(*bytes);
  // Files of another format version are not ours to judge.
  if (smart::DesktopWire::integer(object, "version", 0, std::numeric_limits<std::int32_t>::max()) !=
      ZYLLocalRecord::kVersion)
    return std::nullopt;
  ZYLLocalRecord record = ZYLLocalRecord::parse(object);
  if (record.key != key || record.localRole != role_) throw Failure::invalid();
  return record;
}

std::vector<ZYLLocalRecord> ZYLLocalStore::all() const {
  DesktopPermissionFiles::prepare(root_);
  const std::string start = prefix();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) {
    std::string name = entry.path().filename().string();
    if (name.size() >= start.size() + kRecordSuffix.size() && name.starts_with(start) &&
        name.ends_with(kRecordSuffix))
      names.push_back(std::move(name));
  }
  // Refused before reading anything: the store never reads more than this.
  if (names.size() > kRecordLimit) fail("trust_store_full");
  std::vector<ZYLLocalRecord> records;
  records.reserve(names.size());
  for (const auto& name : names) {
    const auto key = std::string_view(name).substr(start.size(), name.size() - start.size() - kRecordSuffix.size());
    if (auto record = read(key, true)) records.push_back(std::move(*record));
  }
  return records;
}

UniqueFd ZYLLocalStore::lock() const {
  DesktopPermissionFiles::prepare(root_);
  const fs::path path = root_ / (prefix() + "lock");
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) throw Failure::invalid();
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0)
    throw Failure::invalid();
  while (::flock(fd.get(), LOCK_EX) != 0)
    if (errno != EINTR) throw Failure::invalid();
  return fd;
}

std::optional<std::string> ZYLLocalStore::storedEpoch() const {
  auto epoch = DesktopPermissionFiles::read(prefix() + "epoch", root_);
  if (epoch && !isEpoch(*epoch)) fail("local_epoch_invalid");
  return epoch;
}

std::string ZYLLocalStore::epoch() const {
  if (auto epoch = storedEpoch()) return std::move(*epoch);
  const auto held = lock();
  // Another thread or process may have created it while we waited.
  if (auto epoch = storedEpoch()) return std::move(*epoch);
  std::string epoch = smart::DesktopWire::nonce();
  DesktopPermissionFiles::write(epoch, prefix() + "epoch", root_);
  return epoch;
}

void ZYLLocalStore::write(const ZYLLocalRecord& record) const {
  const ZYLLocalRecord checked = ZYLLocalRecord::parse(record.json());
  const std::string marker = prefix() + checked.key + std::string(kMarkerSuffix);
  DesktopPermissionFiles::write(checked.revision, marker, root_);
  platform::NotificationCenter::defaultCenter().post(
      std::string(willChange), {{"key", checked.key}, {"role", role_}, {"identityKey", key_}});
  if (role_ == "host") removeLeases(checked);
  persist(checked);
  // A failed step above leaves the marker, which keeps hiding the peer from
  // find() until a later write of it completes.
  DesktopPermissionFiles::remove(marker, root_);
}

// Withdraws every engine authorization granted on the strength of an
// earlier version of this record.
void ZYLLocalStore::removeLeases(const ZYLLocalRecord& record) const {
  std::vector<std::string> leases;
  for (const auto& entry : fs::directory_iterator(root_)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(kLeasePrefix)) leases.push_back(std::move(name));
  }
  for (const auto& name : leases) {
    const auto bytes = DesktopPermissionFiles::read(name, root_);
    if (!bytes) continue;
    const auto embedded = leaseRecord(*bytes);
    if (!embedded || embedded->first != record.key || embedded->second != record.epoch) continue;
    DesktopPermissionFiles::remove(name, root_);
  }
}

void ZYLLocalStore::persist(const ZYLLocalRecord& record) const {
  DesktopPermissionFiles::write(smart::ZYLSmartJSON::written(record.json()),
                                prefix() + record.key + std::string(kRecordSuffix), root_);
  // The rename is durable only once the folder entry is.
  const UniqueFd folder(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder || ::fsync(folder.get()) != 0) throw Failure::invalid();
}

}  // namespace zyl::host
