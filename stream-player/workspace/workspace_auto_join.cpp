// Whether a trusted host may be joined without asking: the local trust
// record's flag for hosts on the local network, the player's own choices
// for internet pairings (which count only while the client is fresh).
#include <cerrno>
#include <system_error>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

using platform::Json;

namespace {

constexpr std::string_view kLogCategory = "player";

// The one error for each case in which a choice cannot be stored: no usable internet key, no local
// access, no device id or no matching trust record.
smart::ZYLSmartError pairingRequired() { return smart::ZYLSmartError("pairing_required", false, 0); }

// The host id a local computer's trust record carries.
std::optional<std::string> localDeviceID(const PlayerComputer& computer) {
  // The verified id wins; the advertised one is used only when there is none. A computer with
  // neither gives `nullopt`, which callers treat as unknown.
  return computer.verifiedDeviceID ? computer.verifiedDeviceID : computer.advertisedID;
}

// Freshness is measured against uptime and not against the time of day.
bool fresh(const InternetClient& internet) { return internet.fresh(platform::uptimeSeconds()); }

}  // namespace

// A choice that was never stored counts as yes. A stored `false` forbids joining, and without a
// key or with a stale client the answer is no whatever is stored.
bool PlayerWorkspace::internetAutoJoinAllowed(const InternetDevice& device, const InternetClient& internet) const {
  const auto key = internetJoinKey(device, internet);
  if (!key || !fresh(internet)) return false;
  const auto stored = internetAutoJoin.find(*key);
  return stored == internetAutoJoin.end() || stored->second;
}

// The first value tells whether the choice can take effect now, the second is the choice itself,
// `true` when nothing is known. An internet computer with a stored `false` and a stale client
// gives `{false, false}`.
PlayerWorkspace::AutoJoin PlayerWorkspace::autoJoin(const PlayerComputer& computer,
                                                    const InternetClient& internet) const {
  if (isReview) return {computer.online, true};
  if (computer.origin == ComputerOrigin::internet) {
    const auto key = internetJoinKey(computer, internet);
    if (!key) return {false, true};
    const auto stored = internetAutoJoin.find(*key);
    return {fresh(internet), stored == internetAutoJoin.end() || stored->second};
  }
  const auto access = desktop->localAccess();
  const auto device = localDeviceID(computer);
  // The cached records count only when they were read through the access object in use now. After
  // that object changes, the answer stays `{false, true}` until `refreshLocalRecords` has filled
  // the cache again.
  if (!access || localRecords_.access != access || !localRecords_.records || !device) return {false, true};
  for (const host::ZYLLocalRecord& record : *localRecords_.records) {
    if (record.id == *device) return {true, record.autoJoin};
  }
  return {false, true};
}

PlayerWorkspace::Task<> PlayerWorkspace::setAutoJoin(PlayerComputer computer, bool value,
                                                     std::shared_ptr<InternetClient> internet) {
  // The task gets a weak pointer and its own copies of the arguments, so while suspended it
  // neither keeps the workspace alive nor depends on the caller's objects.
  return setAutoJoinTask(weak_from_this(), std::move(computer), value, std::move(internet));
}

PlayerWorkspace::Task<> PlayerWorkspace::setAutoJoinTask(std::weak_ptr<PlayerWorkspace> weak, PlayerComputer computer,
                                                         bool value, std::shared_ptr<InternetClient> internet) {
  // Declared outside the block so that it outlives the strong pointer: during the write the task
  // holds the store but not the workspace.
  std::shared_ptr<host::ZYLLocalStore> store;
  {
    const auto self = weak.lock();
    if (!self) throw platform::CancellationError();
    if (self->isReview) co_return;
    if (computer.origin == ComputerOrigin::internet) {
      // A missing client, a stale one and a computer without a key all end in the same error,
      // before anything is changed.
      const auto key = internet && fresh(*internet) ? internetJoinKey(computer, *internet) : std::nullopt;
      if (!key) throw pairingRequired();
      self->storeInternetAutoJoin(*key, value);
      co_return;
    }
    const auto access = self->desktop->localAccess();
    if (!access) throw pairingRequired();
    store = access->store();
  }
  const auto device = localDeviceID(computer);
  if (!device) throw pairingRequired();
  // Runs off the main thread, so it captures values and the store, nothing of the workspace. It
  // reads the records anew instead of using the cache, and passes the record's input devices on
  // unchanged. `false` means that no record has this id.
  auto write = [store, device = *device, value] {
    for (const host::ZYLLocalRecord& record : store->records()) {
      if (record.id != device) continue;
      store->policy(record, value, record.inputDevices, false);
      return true;
    }
    return false;
  };
  const bool written = co_await platform::task::offMain(write);
  if (!written) throw pairingRequired();
  Task<> refresh;
  // The strong pointer ends with this statement, so the wait below holds the refresh task alone.
  // Waiting for it lets the caller continue once the records have been read again.
  if (const auto self = weak.lock()) refresh = self->localRefresh_.emplace(self->refreshLocalRecords());
  co_await refresh;
}

// The choice is changed in memory first, then written. If it cannot be written, memory goes back
// to the old map and the caller gets an I/O error; listeners hear only of a choice that was saved.
void PlayerWorkspace::storeInternetAutoJoin(const std::string& key, bool value) {
  const std::map<std::string, bool> kept = internetAutoJoin;
  std::optional<Json> previous;
  try {
    // An old value that cannot be read is logged but does not prevent the new write.
    previous = defaults.object(kAutoJoinKey);
  } catch (const std::exception& error) {
    platform::log::error(kLogCategory, std::string("stored auto-join choices unreadable: ") + error.what());
  }
  // Set before the limits are checked, because the size has to include the new key. With the map
  // already at `kAutoJoinLimit`, a new key is refused, while changing an existing one still
  // passes.
  internetAutoJoin[key] = value;
  // A map that would not load back whole at the next launch is not written:
  // every choice in it would be lost.
  const bool loadable = internetAutoJoin.size() <= kAutoJoinLimit && !key.empty() && key.size() <= kAutoJoinKeyBytes;
  if (loadable) {
    defaults.set(kAutoJoinKey, Json(internetAutoJoin));
    if (defaults.synchronize()) {
      announceChange();
      return;
    }
    // The write was not confirmed, so the entry read at the start is put back before the error is
    // raised.
    defaults.restore(kAutoJoinKey, previous);
  }
  internetAutoJoin = kept;
  throw std::system_error(EIO, std::generic_category());
}

PlayerWorkspace::Task<> PlayerWorkspace::refreshLocalRecords() {
  // Each call takes a new number. If calls 1 and 2 overlap and the first read ends last, 1 no
  // longer equals the current 2 and its result is dropped.
  return refreshLocalRecordsTask(weak_from_this(), ++localGeneration_);
}

PlayerWorkspace::Task<> PlayerWorkspace::refreshLocalRecordsTask(std::weak_ptr<PlayerWorkspace> weak,
                                                                std::uint64_t generation) {
  std::shared_ptr<host::ZYLLocalAccess> access;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    access = self->desktop->localAccess();
  }
  // Missing records stand for no access or a failed read, which `autoJoin` reports as unavailable.
  // An empty list means that the store was read and holds none.
  LocalRecords read{access, std::nullopt};
  if (access) {
    // Read errors are caught on the worker and turned into `nullopt`, so a broken store replaces
    // the cache with "unknown" instead of leaving old records in it.
    auto records = [store = access->store()]() -> std::optional<std::vector<host::ZYLLocalRecord>> {
      try {
        return store->records();
      } catch (const std::exception& error) {
        platform::log::error(kLogCategory, std::string("local trust records unreadable: ") + error.what());
        return std::nullopt;
      }
    };
    read.records = co_await platform::task::offMain(records);
  }
  const auto self = weak.lock();
  // The workspace may have gone, or a newer refresh may have started, during the read, so both are
  // checked again before the cache is touched.
  if (!self || generation != self->localGeneration_) co_return;
  self->localRecords_ = std::move(read);
  self->announceChange();
}

}  // namespace zyl::player
