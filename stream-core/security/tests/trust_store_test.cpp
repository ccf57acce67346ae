/*
 * Drives a trust store through its public calls and checks the outcome from two sides: what the
 * store answers, and the raw items a separate keychain handle finds under the same service. The
 * fixture builds a temporary keychain, then the handle, then the store, and collects the notices
 * posted before a change. Many cases follow one path: inspect or localBinding captures a state,
 * something alters the store, and a write based on the captured state must be refused as stale.
 * The last case adds a second store, a thread and a child process that share the keychain.
 */
#include "stream-core/security/trust_store.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "platform/notification_center.hpp"
#include "platform/secure_random.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using zyl::core::CancellationError;
using zyl::core::ZYLControlError;
using zyl::core::ZYLIdentityChange;
using zyl::core::ZYLLocalBinding;
using zyl::core::ZYLLocalRole;
using zyl::core::ZYLLocalTrustRecord;
using zyl::core::ZYLPeerTrustPolicy;
using zyl::core::ZYLSecurityError;
using zyl::core::ZYLTrustStore;
using zyl::platform::Bytes;
using zyl::platform::Keychain;
using zyl::platform::UserInfo;
using SecurityCase = ZYLSecurityError::Case;

constexpr const char* kService = "test.zyl.device-access";

std::string fingerprint(char c) { return std::string(64, c); }

bool isLowerHex32(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The security case thrown by `call`, or nothing when it returned.
std::optional<SecurityCase> securityFailure(const std::function<void()>& call) {
  try {
    call();
  } catch (const ZYLSecurityError& error) {
    return error.kind();
  }
  return std::nullopt;
}

class TrustStoreTest : public ::testing::Test {
 protected:
  TrustStoreTest() {
    // Listens to willChange only, so didChange posts do not reach notifications; a first-time
    // trust or a stored pair therefore leaves the vector empty. observer_ is declared after
    // notifications and so is destroyed before the vector its callback appends to.
    observer_ = zyl::platform::NotificationCenter::defaultCenter().addObserver(
        std::string(ZYLTrustStore::willChange),
        [this](const std::string&, const UserInfo& info) { notifications.push_back(info); });
  }

  // The raw item of the store's service, as any other reader of the keychain sees it.
  std::optional<std::string> item(const std::string& account) const {
    Bytes value;
    if (keychain.copyPassword(kService, account, value) != 0) return std::nullopt;
    return std::string(value.begin(), value.end());
  }
  void putItem(const std::string& account, const std::string& value) const {
    ASSERT_EQ(keychain.setPassword(kService, account, zyl::platform::asBytes(value)), 0);
  }
  std::vector<std::string> accounts() const {
    std::vector<std::string> names;
    keychain.listAccounts(kService, names);
    return names;
  }

  void trustDevice(const std::string& key, const std::string& deviceID, const std::string& name = "Device") {
    store->trust(store->inspect("tls", key, deviceID), name);
  }

  // Builds a pair without storing it. Some inputs are on and more are available, so a revoke that
  // clears inputDevices can be told apart from one that also touches availableInputs.
  ZYLLocalTrustRecord record(const std::string& id, ZYLLocalRole role, const std::string& key) {
    ZYLLocalTrustRecord r;
    r.id = id;
    r.key = key;
    r.name = "Peer " + id;
    r.address = "10.0.0.2";
    r.platform = "linux";
    r.localRole = role;
    r.pairID = std::string(32, '1');
    r.revision = std::string(32, '2');
    r.inputDevices = {true, true, false, false};
    r.availableInputs = {true, true, true, false};
    // Ties the record to the epoch in force now; storeLocal refuses it once revokeAll has replaced
    // that epoch. On an empty keychain this call also creates the epoch item.
    r.epoch = store->authorizationEpoch();
    return r;
  }
  // Stores `r` through the compare-and-write path.
  void storeRecord(const ZYLLocalTrustRecord& r) {
    store->storeLocal(r, r.key, store->localBinding(r.id, r.localRole));
  }

  // Members are built in this order: the temporary keychain has to exist before the handle takes
  // its root and before the store opens its own. The tests depend on both reaching the same items.
  zyl::test::TempKeychain temp;
  Keychain keychain{temp.root()};
  std::shared_ptr<ZYLTrustStore> store = ZYLTrustStore::create("test.zyl");
  std::vector<UserInfo> notifications;

 private:
  zyl::platform::NotificationCenter::Token observer_;
};

TEST_F(TrustStoreTest, FreshStoreStartsAtInitialEpoch) {
  EXPECT_EQ(store->service(), kService);
  // The epoch item comes into being on the first read of the epoch, not when the store is created.
  // The inspect call further down adds no item, so the epoch stays the sole account.
  EXPECT_FALSE(item("epoch"));
  EXPECT_EQ(store->authorizationEpoch(), "initial");
  EXPECT_EQ(item("epoch"), "initial");
  EXPECT_EQ(store->inspect("tls", fingerprint('a'), "dev-1"),
            ZYLIdentityChange("tls", "", fingerprint('a'), "dev-1", "initial"));
  EXPECT_EQ(accounts(), std::vector<std::string>{"epoch"});
}

TEST_F(TrustStoreTest, VerifyBindsOnFirstSuccessAndReportsChanges) {
  const auto a = fingerprint('a'), b = fingerprint('b');
  // Both keys are made trusted through other devices, which leaves dev-1 without a binding: the
  // first verify has to create it.
  trustDevice(a, "other-a");
  trustDevice(b, "other-b");

  store->verify("tls", a, "dev-1");
  EXPECT_EQ(item("device:dev-1"), a);
  store->verify("tls", a, "dev-1");

  try {
    // Key b is trusted in its own right, yet dev-1 is bound to a. The thrown change carries a as
    // previous and b as presented, which is what trust needs to replace the key.
    store->verify("tls", b, "dev-1");
    FAIL() << "a second key for a bound device must not verify";
  } catch (const ZYLIdentityChange& change) {
    EXPECT_EQ(change, ZYLIdentityChange("tls", a, b, "dev-1", "initial"));
  }

  const auto before = accounts();
  store->verify("tls", b, "");
  EXPECT_EQ(accounts(), before) << "an empty device id binds nothing";

  try {
    store->verify("peer", fingerprint('c'), "unknown");
    FAIL() << "an unknown key must not verify";
  } catch (const ZYLIdentityChange& change) {
    EXPECT_EQ(change, ZYLIdentityChange("peer", "", fingerprint('c'), "unknown", "initial"));
  }
  EXPECT_FALSE(item("device:unknown"));
}

TEST_F(TrustStoreTest, TrustRefusesStaleChanges) {
  // Captured under the epoch "initial". revokeAll puts a random epoch in its place, so the change
  // no longer matches although dev-1 is as unbound as before.
  const auto beforeReset = store->inspect("tls", fingerprint('a'), "dev-1");
  store->revokeAll();
  EXPECT_EQ(securityFailure([&] { store->trust(beforeReset, "A"); }), SecurityCase::staleAuthorization);

  // Both changes are read while dev-2 is unbound, so each has an empty previous key. Trusting the
  // first binds dev-2 to a, and the second then compares "" with a and is refused before it writes
  // the key item.
  const auto first = store->inspect("tls", fingerprint('a'), "dev-2");
  const auto second = store->inspect("tls", fingerprint('b'), "dev-2");
  store->trust(first, "A");
  EXPECT_EQ(securityFailure([&] { store->trust(second, "B"); }), SecurityCase::staleAuthorization);
  EXPECT_FALSE(item("key:" + fingerprint('b')));
}

TEST_F(TrustStoreTest, TrustStoresNamesAndReplacesTheOldKey) {
  const auto a = fingerprint('a'), b = fingerprint('b');
  store->trust(store->inspect("Ruang Tamu", a, "dev-1"), "");
  EXPECT_EQ(item("key:" + a), "Ruang Tamu");
  EXPECT_TRUE(notifications.empty());

  // The observer runs before the change is written: the old key is still there.
  std::optional<std::string> seenDuringNotification;
  // Reads through the fixture's own keychain handle, not through the store, whose mutex is held
  // while it posts.
  auto token = zyl::platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLTrustStore::willChange),
      [&](const std::string&, const UserInfo&) { seenDuringNotification = item("key:" + a); });
  store->trust(store->inspect("tls", b, "dev-1"), "Laptop");
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0], (UserInfo{{"service", kService}, {"fingerprint", a}}));
  EXPECT_EQ(seenDuringNotification, "Ruang Tamu");
  EXPECT_FALSE(item("key:" + a));
  EXPECT_EQ(item("key:" + b), "Laptop");
  EXPECT_EQ(item("device:dev-1"), b);
  EXPECT_TRUE(store->isTrusted(b));
  EXPECT_FALSE(store->isTrusted(a));
}

TEST_F(TrustStoreTest, MalformedFingerprintsAndIdsFailBeforeAnyRead) {
  const std::string malformed[] = {std::string(64, 'A'), std::string(63, 'a'), std::string(65, 'a'),
                                   std::string(63, 'a') + "g", ""};
  for (const auto& key : malformed) {
    EXPECT_EQ(securityFailure([&] { store->inspect("tls", key, "dev"); }), SecurityCase::invalidFingerprint) << key;
    EXPECT_EQ(securityFailure([&] { store->verify("tls", key, "dev"); }), SecurityCase::invalidFingerprint) << key;
    EXPECT_EQ(securityFailure([&] { store->revoke(key); }), SecurityCase::invalidFingerprint) << key;
    EXPECT_EQ(securityFailure([&] { store->trust(ZYLIdentityChange("tls", "", key, "dev", "initial"), "x"); }),
              SecurityCase::invalidFingerprint)
        << key;
    EXPECT_FALSE(store->isTrusted(key)) << key;
  }
  const std::string longID(129, 'd');
  EXPECT_EQ(securityFailure([&] { store->inspect("tls", fingerprint('a'), longID); }),
            SecurityCase::invalidFingerprint);
  EXPECT_EQ(securityFailure([&] { store->trust(ZYLIdentityChange("tls", "abc", fingerprint('a'), "d", "initial"), ""); }),
            SecurityCase::invalidFingerprint);
  // The format checks come before the lock and the epoch read. Had a call got as far as epoch(),
  // the item "epoch" would now exist.
  EXPECT_TRUE(accounts().empty()) << "nothing read, not even the epoch";
  EXPECT_NO_THROW(store->inspect("tls", fingerprint('a'), std::string(128, 'd')));
}

TEST_F(TrustStoreTest, RevokeUntrustsTheKeyRevokesItsPairsAndKeepsTheBinding) {
  const auto a = fingerprint('a'), b = fingerprint('b');
  trustDevice(a, "dev-1");
  const auto mine = record("dev-1", ZYLLocalRole::host, a);
  const auto other = record("dev-2", ZYLLocalRole::host, b);
  storeRecord(mine);
  storeRecord(other);

  store->revoke(a);
  EXPECT_EQ(notifications, (std::vector<UserInfo>{{{"service", kService}, {"fingerprint", a}}}));
  EXPECT_FALSE(store->isTrusted(a));
  // The device item still names a, so trusting the same key again is a change from a to a, which
  // removes no key item and posts no willChange.
  EXPECT_EQ(store->inspect("tls", a, "dev-1").previous, a);

  const auto stored = store->localBinding("dev-1", ZYLLocalRole::host).record;
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->revoked);
  EXPECT_EQ(stored->inputDevices, zyl::core::ZYLLocalInputDevices{});
  EXPECT_TRUE(isLowerHex32(stored->revision));
  EXPECT_NE(stored->revision, mine.revision);
  auto unchanged = *stored;
  unchanged.revoked = false;
  unchanged.inputDevices = mine.inputDevices;
  unchanged.revision = mine.revision;
  EXPECT_EQ(unchanged, mine) << "every other field stays";
  EXPECT_EQ(store->localBinding("dev-2", ZYLLocalRole::host).record, other);
  EXPECT_FALSE(store->localRecord("dev-1", ZYLLocalRole::host));
}

TEST_F(TrustStoreTest, RevokeAllLeavesOnlyAFreshEpoch) {
  // Leaves four items: the epoch, the device binding, the key and the pair. Seeing four inside the
  // callback proves that it runs before anything is deleted.
  trustDevice(fingerprint('a'), "dev-1");
  storeRecord(record("dev-1", ZYLLocalRole::player, fingerprint('a')));
  std::vector<std::string> seenDuringNotification;
  auto token = zyl::platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLTrustStore::willChange),
      [&](const std::string&, const UserInfo&) { seenDuringNotification = accounts(); });

  store->revokeAll();
  EXPECT_EQ(notifications, (std::vector<UserInfo>{{{"service", kService}}}));
  EXPECT_EQ(seenDuringNotification.size(), 4u);
  ASSERT_EQ(accounts(), std::vector<std::string>{"epoch"});
  EXPECT_TRUE(isLowerHex32(*item("epoch")));
  EXPECT_EQ(store->authorizationEpoch(), *item("epoch"));
}

TEST_F(TrustStoreTest, RevokeAllChangesNothingWhenNoEpochCanBeDrawn) {
  trustDevice(fingerprint('a'), "dev-1");
  const auto before = accounts();
  {
    // The failure lasts for this block. revokeAll draws its new epoch before it notifies or
    // deletes, so a failed draw leaves items, notices and epoch as they were.
    zyl::platform::ScopedRandomFailure failing;
    EXPECT_EQ(securityFailure([&] { store->revokeAll(); }), SecurityCase::keychain);
  }
  EXPECT_EQ(accounts(), before);
  EXPECT_TRUE(notifications.empty());
  EXPECT_EQ(item("epoch"), "initial");
}

TEST_F(TrustStoreTest, StoreLocalComparesBeforeWriting) {
  const auto a = fingerprint('a');
  const auto first = record("dev-1", ZYLLocalRole::host, a);
  const ZYLLocalBinding empty = store->localBinding("dev-1", ZYLLocalRole::host);
  EXPECT_EQ(empty, (ZYLLocalBinding{"initial", std::nullopt, std::nullopt}));

  // Cancelled after the checks: nothing is written.
  std::stop_source stopped;
  stopped.request_stop();
  // Everything compares equal here, so the stop request is the one reason for the refusal.
  EXPECT_THROW(store->storeLocal(first, a, empty, stopped.get_token()), CancellationError);
  EXPECT_FALSE(item("local:host:dev-1"));

  store->storeLocal(first, a, empty);
  // No device item exists for dev-1; the binding's key a is taken from the record just stored.
  EXPECT_EQ(store->localBinding("dev-1", ZYLLocalRole::host), (ZYLLocalBinding{"initial", a, first}));
  EXPECT_EQ(item("local:host:dev-1"), zyl::platform::writeJsonSorted(first.json()));
  EXPECT_TRUE(notifications.empty());

  // Another pair record arrived after `empty` was read.
  auto second = first;
  second.pairID = std::string(32, '9');
  EXPECT_EQ(securityFailure([&] { store->storeLocal(second, a, empty); }), SecurityCase::staleAuthorization);

  // The device is bound to another key than the record's.
  trustDevice(fingerprint('b'), "dev-3");
  const auto third = record("dev-3", ZYLLocalRole::host, a);
  // This snapshot is up to date and the epoch matches; what is refused is key a for a device bound
  // to b.
  const auto bound = store->localBinding("dev-3", ZYLLocalRole::host);
  EXPECT_EQ(bound.fingerprint, fingerprint('b'));
  EXPECT_EQ(securityFailure([&] { store->storeLocal(third, a, bound); }), SecurityCase::staleAuthorization);

  // A record made under an earlier epoch.
  const auto old = record("dev-4", ZYLLocalRole::host, a);
  store->revokeAll();
  // The binding is read after the reset, so it matches the store. The refusal comes from the epoch
  // "initial" inside the record.
  EXPECT_EQ(securityFailure([&] { store->storeLocal(old, a, store->localBinding("dev-4", ZYLLocalRole::host)); }),
            SecurityCase::staleAuthorization);
  EXPECT_FALSE(item("local:host:dev-4"));

  // An id the text reader refuses.
  auto badID = record("dev\t5", ZYLLocalRole::host, a);
  // The account name is built before the lock and the comparison, so the tab in the id is reported
  // as a control error and not as a stale binding.
  EXPECT_THROW(store->storeLocal(badID, a, empty), ZYLControlError);
}

TEST_F(TrustStoreTest, RequireLocalPeerAcceptsOnlyTheCurrentPair) {
  const auto a = fingerprint('a');
  const auto held = record("dev-1", ZYLLocalRole::host, a);
  storeRecord(held);
  EXPECT_NO_THROW(store->requireLocalPeer(held, a));
  EXPECT_EQ(securityFailure([&] { store->requireLocalPeer(held, fingerprint('b')); }),
            SecurityCase::staleAuthorization);

  // Only the revision differs: key, epoch and binding match, so the refusal has to come from
  // authorizesSamePair.
  auto newRevision = held;
  newRevision.revision = std::string(32, '7');
  EXPECT_EQ(securityFailure([&] { store->requireLocalPeer(newRevision, a); }), SecurityCase::staleAuthorization);

  store->revokeLocal(held);
  EXPECT_EQ(notifications, (std::vector<UserInfo>{{{"service", kService}, {"fingerprint", a}}}));
  EXPECT_EQ(securityFailure([&] { store->requireLocalPeer(held, a); }), SecurityCase::staleAuthorization);
  EXPECT_EQ(securityFailure([&] { store->revokeLocal(held); }), SecurityCase::staleAuthorization)
      << "the stored record is no longer the held one";

  const auto again = record("dev-2", ZYLLocalRole::player, a);
  storeRecord(again);
  store->revokeAll();
  EXPECT_EQ(securityFailure([&] { store->requireLocalPeer(again, a); }), SecurityCase::staleAuthorization);
}

// Inode of every file under `root`: a write renames a new file into place.
std::map<std::string, ino_t> inodes(const std::filesystem::path& root) {
  // Comparing contents would not show a rewrite with equal bytes; the inode would change even
  // then.
  std::map<std::string, ino_t> result;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat status {};
    if (entry.is_regular_file() && ::stat(entry.path().c_str(), &status) == 0) result[entry.path()] = status.st_ino;
  }
  return result;
}

TEST_F(TrustStoreTest, SetLocalHostAutoJoinRewritesOnlyTheCurrentPair) {
  const auto a = fingerprint('a');
  auto shown = record("host-1", ZYLLocalRole::player, a);
  shown.autoJoin = true;
  storeRecord(shown);

  const auto before = inodes(temp.root());
  store->setLocalHostAutoJoin(true, shown);
  EXPECT_EQ(inodes(temp.root()), before) << "the current value writes nothing";

  shown.name = "Renamed elsewhere";  // names are not compared
  store->setLocalHostAutoJoin(false, shown);
  const auto stored = store->localRecord("host-1", ZYLLocalRole::player);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->autoJoin);
  // The update is made on the stored record, not on the caller's copy, so the caller's different
  // name is not written back.
  EXPECT_EQ(stored->name, "Peer host-1");

  auto otherPlatform = *stored;
  otherPlatform.platform = "windows";
  EXPECT_EQ(securityFailure([&] { store->setLocalHostAutoJoin(true, otherPlatform); }),
            SecurityCase::staleAuthorization);
  const auto hostSide = record("player-1", ZYLLocalRole::host, a);
  storeRecord(hostSide);
  EXPECT_EQ(securityFailure([&] { store->setLocalHostAutoJoin(true, hostSide); }), SecurityCase::staleAuthorization);
  EXPECT_FALSE(store->localRecord("host-1", ZYLLocalRole::player)->autoJoin);
  EXPECT_TRUE(notifications.empty());
}

TEST_F(TrustStoreTest, ListingsSeparateDevicesAndCurrentPairs) {
  trustDevice(fingerprint('a'), "dev-a", "Desk A");
  const auto host = record("host-1", ZYLLocalRole::player, fingerprint('b'));
  const auto player = record("player-1", ZYLLocalRole::host, fingerprint('c'));
  storeRecord(host);
  storeRecord(player);
  auto revoked = record("player-2", ZYLLocalRole::host, fingerprint('d'));
  storeRecord(revoked);
  store->revokeLocal(revoked);
  // storeLocal would refuse a record of another epoch, so the item is written directly. It parses
  // and belongs to its account; the epoch alone keeps it out of the listings.
  auto staleEpoch = record("player-3", ZYLLocalRole::host, fingerprint('e'));
  staleEpoch.epoch = std::string(32, 'e');
  putItem("local:host:player-3", zyl::platform::writeJsonSorted(staleEpoch.json()));

  // Without a role the names of current pairs are merged with the device names: one trusted key
  // plus the two current pairs, whichever side this device has in them.
  const std::map<std::string, std::string> all{
      {fingerprint('a'), "Desk A"}, {fingerprint('b'), "Peer host-1"}, {fingerprint('c'), "Peer player-1"}};
  const auto hosts = store->trustedDevicesAndLocalHosts();
  EXPECT_EQ(hosts.devices, all);
  EXPECT_EQ(hosts.localHosts, std::vector<ZYLLocalTrustRecord>{host});
  EXPECT_EQ(store->trustedDevices(), all);

  const auto players = store->trustedDevicesAndLocalPeers(ZYLLocalRole::host);
  EXPECT_EQ(players.devices, (std::map<std::string, std::string>{{fingerprint('a'), "Desk A"}}));
  EXPECT_EQ(players.localPeers, std::vector<ZYLLocalTrustRecord>{player});
}

TEST_F(TrustStoreTest, DamagedLocalRecordsFailEveryReader) {
  const auto good = record("dev-1", ZYLLocalRole::host, fingerprint('a'));
  auto misplaced = good;
  misplaced.id = "dev-2";
  std::string oversized = zyl::platform::writeJsonSorted(good.json());
  // Spaces before the closing brace keep the text valid JSON, so its size is the one thing that
  // can be refused. 16384 is the smallest size that fails.
  oversized.insert(oversized.size() - 1, std::string(16384 - oversized.size(), ' '));
  ASSERT_EQ(oversized.size(), 16384u);

  struct Row {
    const char* name;
    std::string value;
    std::function<bool(const std::exception&)> expected;
  };
  const auto control = [](ZYLControlError::Case kind) {
    return [kind](const std::exception& e) {
      const auto* error = dynamic_cast<const ZYLControlError*>(&e);
      return error && error->kind() == kind;
    };
  };
  // The rows follow the order of the checks: size, JSON syntax, object, fields, and last whether
  // id and role lead back to the account the item was read from.
  const Row rows[] = {
      {"16384 bytes", oversized, control(ZYLControlError::Case::invalidResponse)},
      {"not JSON", "{\"id\":", [](const std::exception& e) { return dynamic_cast<const zyl::platform::JsonError*>(&e); }},
      {"not an object", "[]", control(ZYLControlError::Case::invalidResponse)},
      {"fails its parse", "{}", control(ZYLControlError::Case::invalidResponse)},
      {"names another account", zyl::platform::writeJsonSorted(misplaced.json()),
       [](const std::exception& e) {
         const auto* error = dynamic_cast<const ZYLSecurityError*>(&e);
         return error && error->kind() == SecurityCase::staleAuthorization;
       }},
  };
  // Listing for the player role and revoking an unrelated key f fail too, as both check a record
  // before they decide whether it concerns them.
  const std::pair<const char*, std::function<void()>> readers[] = {
      {"trustedDevices", [&] { store->trustedDevices(); }},
      {"trustedDevicesAndLocalHosts", [&] { store->trustedDevicesAndLocalHosts(); }},
      {"trustedDevicesAndLocalPeers", [&] { store->trustedDevicesAndLocalPeers(ZYLLocalRole::player); }},
      {"localBinding", [&] { store->localBinding("dev-1", ZYLLocalRole::host); }},
      {"localRecord", [&] { store->localRecord("dev-1", ZYLLocalRole::host); }},
      {"revoke", [&] { store->revoke(fingerprint('f')); }},
  };
  for (const auto& row : rows) {
    putItem("local:host:dev-1", row.value);
    for (const auto& [name, read] : readers) {
      try {
        read();
        ADD_FAILURE() << row.name << ": " << name << " accepted the item";
      } catch (const std::exception& error) {
        EXPECT_TRUE(row.expected(error)) << row.name << ": " << name << " threw " << error.what();
      }
    }
  }
}

TEST_F(TrustStoreTest, UndecodableItemIsAKeychainFailure) {
  // These two bytes cannot occur in UTF-8. The keychain read itself succeeds, so the error carries
  // status 0 in place of a keychain failure code.
  putItem("device:dev-1", "\xff\xfe");
  try {
    store->inspect("tls", fingerprint('a'), "dev-1");
    FAIL();
  } catch (const ZYLSecurityError& error) {
    EXPECT_EQ(error, ZYLSecurityError::keychain(0));
  }
}

TEST_F(TrustStoreTest, ControlPolicyChecksTheLocalPair) {
  const auto a = fingerprint('a');
  const auto authorized = store->controlPolicy("dev-1", std::nullopt);
  EXPECT_EQ(authorized.kind, ZYLPeerTrustPolicy::Case::authorized);
  EXPECT_EQ(authorized.deviceID, "dev-1");

  const auto held = record("player-1", ZYLLocalRole::host, a);
  storeRecord(held);
  // The policy keeps a copy of the record and consults the store at each check, so later calls on
  // the same object can have a different outcome.
  const auto local = store->controlPolicy("player-1", held);
  ASSERT_EQ(local.kind, ZYLPeerTrustPolicy::Case::local);
  EXPECT_NO_THROW(local.check(a));
  EXPECT_EQ(securityFailure([&] { local.check(fingerprint('b')); }), SecurityCase::staleAuthorization);
  EXPECT_EQ(securityFailure([&] { store->controlPolicy("player-2", held).check(a); }),
            SecurityCase::staleAuthorization);

  const auto playerSide = record("host-1", ZYLLocalRole::player, a);
  storeRecord(playerSide);
  // Id, key and stored record agree; the role player is what is refused, as a local control policy
  // accepts just the host side.
  EXPECT_EQ(securityFailure([&] { store->controlPolicy("host-1", playerSide).check(a); }),
            SecurityCase::staleAuthorization);

  store->revokeLocal(held);
  EXPECT_EQ(securityFailure([&] { local.check(a); }), SecurityCase::staleAuthorization);
}

TEST_F(TrustStoreTest, SeparateStoresAndProcessesShareTheKeychain) {
  // A second object has its own mutex, so between the two stores nothing but the keychain keeps
  // the items consistent.
  const auto other = ZYLTrustStore::create("test.zyl");
  std::string writerFailure;
  {
    std::jthread writer([&] {
      try {
        for (char c : std::string("abcdef"))
          other->trust(other->inspect("tls", fingerprint(c), std::string("dev-") + c), "x");
      } catch (const std::exception& error) {
        writerFailure = error.what();
      }
    });
    for (char c : std::string("012345")) EXPECT_NO_THROW(trustDevice(fingerprint(c), std::string("dev-") + c));
  }
  // The block has ended and the jthread has joined, so the string written by the thread can be
  // read without a race. Six devices from each loop make the twelve keys below.
  EXPECT_EQ(writerFailure, "");
  EXPECT_EQ(store->trustedDevices().size(), 12u);
  EXPECT_EQ(other->trustedDevices().size(), 12u);

  // The helper program changes the same namespace from another process. The parent must find the
  // new key without being reopened, which a store that cached its items would not do.
  const auto [status, output] =
      zyl::test::runToEnd(ZYL_TRUST_STORE_PEER, {"trust", "test.zyl", fingerprint('9'), "dev-9", "Peer process"});
  ASSERT_EQ(status, 0);
  EXPECT_EQ(output, "ok\n");
  EXPECT_EQ(store->trustedDevices().at(fingerprint('9')), "Peer process");

  EXPECT_EQ(zyl::test::runToEnd(ZYL_TRUST_STORE_PEER, {"trusted", "test.zyl", fingerprint('a')}).second, "1\n");
  store->revoke(fingerprint('a'));
  EXPECT_EQ(zyl::test::runToEnd(ZYL_TRUST_STORE_PEER, {"trusted", "test.zyl", fingerprint('a')}).second, "0\n");
  // Key 0 is trusted in test.zyl since the loop above; under other.zyl the service name differs
  // and the key is unknown.
  EXPECT_EQ(zyl::test::runToEnd(ZYL_TRUST_STORE_PEER, {"trusted", "other.zyl", fingerprint('0')}).second, "0\n")
      << "namespaces are separate";
}

}  // namespace
