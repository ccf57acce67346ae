// Revoking trusted devices and the auto-join switch of a trusted Android
// host, against the coordinator's own trust store.
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"

namespace zyl::ui {
namespace {

using T = ZYLMobileCoordinatorTesting;
using platform::Json;

// Drives revokeTrustedDevice and setTrustedHostAutoJoin and compares three things: the trust
// store, the published device list and the connection notice. Tests seed the store, build a
// coordinator with listed(), act on a list entry and then run the main queue until the expected
// state is published, since results arrive there later. The store belongs to the fixture and
// outlives each coordinator, so loops that revoke a pair empty it before the next pass.
const std::string kCodeKey(64, 'b');
const std::string kOtherKey(64, 'd');

// Holds the helpers that seed the store, choose a selection and wait for the list. A local pair
// has to be stored before listed() if it is to be counted in the rows awaited there.
class CoordinatorTrustedDevices : public test::CoordinatorFixture {
 protected:
  // A local pair this device made in `role` with `platform`'s host.
  core::ZYLLocalTrustRecord storedPair(core::ZYLLocalRole role, std::string platform = "android") {
    core::ZYLLocalTrustRecord record;
    record.id = "pair-1";
    record.key = std::string(64, 'c');
    record.name = "Alpha TV";
    record.address = "10.0.0.2";
    record.platform = std::move(platform);
    record.localRole = role;
    record.pairID = std::string(32, '1');
    record.revision = std::string(32, '2');
    // The third input is available but not enabled, so the two sets differ.
    record.inputDevices = {true, true, false, false};
    record.availableInputs = {true, true, true, false};
    // Read at each call, so a pair stored after revokeAll() carries the epoch current at that
    // moment.
    record.epoch = trust->authorizationEpoch();
    trust->storeLocal(record, record.key, trust->localBinding(record.id, record.localRole));
    // Returns the record read back from the store, so tests later compare against and revoke what
    // the store holds.
    return *trust->localRecord(record.id, record.localRole);
  }

  // A coordinator in `role` whose list shows what the store holds.
  std::shared_ptr<ZYLMobileCoordinator> listed(ZYLUIRole role, std::size_t rows) {
    // These two code-paired devices give two rows, and a local pair stored beforehand makes three.
    // The wait is for an exact count, so a caller passing the wrong number would not see it met.
    trust->trust(trust->inspect("tls", kCodeKey, "device-b"), "Bravo");
    trust->trust(trust->inspect("tls", kOtherKey, "device-d"), "Delta");
    auto coordinator = make(role);
    runUntil([&] { return coordinator->presentation()->trustedDevices.size() == rows; });
    return coordinator;
  }

  // Writes the selection straight into a copy of the published record, leaving its other fields as
  // they were. An empty id means nothing is selected.
  void select(ZYLMobileCoordinator& coordinator, std::optional<std::string> id) {
    auto record = *coordinator.presentation();
    record.selectedDeviceID = std::move(id);
    T::setPresentation(coordinator, record);
  }

  // Runs the main queue until the presentation is published again.
  void untilPublished(const ZYLMobileCoordinator& coordinator,
                      const std::shared_ptr<const ZYLDashboardPresentation>& before) {
    // Compares pointers, not contents, so publishing an identical record counts as well. Since the
    // caller holds the old record, its address cannot be reused by the new one.
    runUntil([&] { return coordinator.presentation() != before; });
  }

  static std::vector<std::string> ids(const ZYLMobileCoordinator& coordinator) {
    std::vector<std::string> found;
    for (const auto& row : coordinator.presentation()->trustedDevices) found.push_back(row.id());
    return found;
  }
};

TEST_F(CoordinatorTrustedDevices, RevokingACodePairedDeviceClearsWhateverWasSelected) {
  const auto coordinator = listed(ZYLUIRole::player, 2);
  // The selection is a device id, while a code-paired row's id() is its key. Here the other device
  // is selected, not the one being revoked, and the selection is still cleared.
  select(*coordinator, "device-d");
  const auto before = coordinator->presentation();
  coordinator->revokeTrustedDevice(ZYLTrustedDevicePresentation(kCodeKey, "Bravo", "trusted"));
  runUntil([&] { return coordinator->presentation()->trustedDevices.size() == 1; });
  EXPECT_FALSE(coordinator->presentation()->selectedDeviceID);
  EXPECT_EQ(ids(*coordinator), std::vector<std::string>{kOtherKey});
  EXPECT_FALSE(trust->isTrusted(kCodeKey));
  EXPECT_EQ(coordinator->presentation()->connectionNotice, before->connectionNotice);
}

TEST_F(CoordinatorTrustedDevices, RevokingALocalPairClearsTheSelectionOnlyWhenItNamesThePeer) {
  for (const bool selectedPeer : {true, false}) {
    SCOPED_TRACE(selectedPeer ? "the peer selected" : "another device selected");
    const auto pair = storedPair(core::ZYLLocalRole::player);
    const auto coordinator = listed(ZYLUIRole::player, 3);
    select(*coordinator, selectedPeer ? pair.id : std::string("device-d"));
    coordinator->revokeTrustedDevice(ZYLTrustedDevicePresentation(pair.id, pair.name, "Paired on this network", pair));
    runUntil([&] { return coordinator->presentation()->trustedDevices.size() == 2; });
    // For a local pair the selection is compared with the pair's id: "pair-1" is cleared, while
    // "device-d" stays selected.
    EXPECT_EQ(coordinator->presentation()->selectedDeviceID,
              selectedPeer ? std::nullopt : std::optional<std::string>("device-d"));
    EXPECT_FALSE(trust->localRecord(pair.id, pair.localRole));
    EXPECT_FALSE(coordinator->presentation()->connectionNotice);
    // Removes the two code-paired devices as well, so the next pass starts from an empty store and
    // its count of three holds.
    trust->revokeAll();
  }
}

TEST_F(CoordinatorTrustedDevices, ARevokeThatCannotBeDoneShowsItsNoticeAndKeepsListAndSelection) {
  const struct Row {
    const char* what;
    ZYLUIRole role;
    bool revokedFirst;
    const char* language;
    const char* title;
    const char* message;
  } rows[] = {
      {"a player's pair revoked in the host role", ZYLUIRole::host, false, "english", "Revoke failed",
       "The trusted device could not be removed."},
      {"a pair revoked elsewhere meanwhile", ZYLUIRole::player, true, "english", "Revoke failed",
       "The trusted device could not be removed."},
      {"in Indonesian", ZYLUIRole::host, false, "indonesian", "Pencabutan gagal",
       "Perangkat tepercaya tidak dapat dihapus."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    language.store(Json(row.language));
    const auto pair = storedPair(core::ZYLLocalRole::player);
    // Built before any revocation, so in the second row it still carries a pair that the store no
    // longer has.
    const ZYLTrustedDevicePresentation entry(pair.id, pair.name, "Paired on this network", pair);
    const auto coordinator = listed(row.role, 3);
    select(*coordinator, pair.id);
    if (row.revokedFirst) {
      trust->revokeLocal(pair);
      // The list follows the store's change.
      runUntil([&] { return coordinator->presentation()->trustedDevices.size() == 2; });
    }
    // Taken after the list has settled, so the comparison below is against two rows when the pair
    // was revoked first and three otherwise.
    const auto before = coordinator->presentation();
    coordinator->revokeTrustedDevice(entry);
    runUntil([&] { return coordinator->presentation()->connectionNotice.has_value(); });
    const auto notice = *coordinator->presentation()->connectionNotice;
    EXPECT_EQ(notice.kind(), ZYLConnectionNoticeKind::failed);
    EXPECT_EQ(notice.title(), row.title);
    EXPECT_EQ(notice.message(), row.message);
    EXPECT_EQ(coordinator->presentation()->trustedDevices, before->trustedDevices);
    // The failed revoke leaves the selection alone, even in the second row, where the selected
    // pair has already left the list.
    EXPECT_EQ(coordinator->presentation()->selectedDeviceID, pair.id);
    if (!row.revokedFirst) {
      EXPECT_EQ(trust->localRecord(pair.id, pair.localRole), pair) << "the store was touched";
    }
    trust->revokeAll();
  }
}

TEST_F(CoordinatorTrustedDevices, AutoJoinIsStoredForATrustedAndroidHostInThePlayerRoleOnly) {
  const auto pair = storedPair(core::ZYLLocalRole::player);
  const auto coordinator = listed(ZYLUIRole::player, 3);
  const ZYLTrustedDevicePresentation entry(pair.id, pair.name, "Paired on this network", pair);
  coordinator->setTrustedHostAutoJoin(entry, true);
  // The store is awaited first and the list after it, because the rebuilt row is published
  // separately from the stored change.
  runUntil([&] { return trust->localRecord(pair.id, pair.localRole)->autoJoin; });
  runUntil([&] {
    for (const auto& row : coordinator->presentation()->trustedDevices)
      if (row.localPeer() && row.localPeer()->autoJoin) return true;
    return false;
  });
  EXPECT_FALSE(coordinator->presentation()->connectionNotice);
}

TEST_F(CoordinatorTrustedDevices, TheAutoJoinSwitchDoesNothingOutsideItsCase) {
  const auto android = storedPair(core::ZYLLocalRole::player);
  const struct Row {
    const char* what;
    ZYLUIRole role;
    ZYLTrustedDevicePresentation entry;
  } rows[] = {
      {"the host role", ZYLUIRole::host, {android.id, android.name, "", android}},
      {"a host that is not Android", ZYLUIRole::player,
       {android.id, android.name, "", [&] {
          // Only the entry's copy says "windows"; the stored record remains "android". The switch
          // therefore has to go by the entry it is given.
          auto other = android;
          other.platform = "windows";
          return other;
        }()}},
      {"a code-paired device", ZYLUIRole::player, {kCodeKey, "Bravo", "trusted"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The store is not emptied between passes, so listed() trusts the same two keys again. That
    // must not add rows, or the count of three would be missed.
    const auto coordinator = listed(row.role, 3);
    coordinator->setTrustedHostAutoJoin(row.entry, true);
    // A list read asked after it lands after anything it started.
    const auto before = coordinator->presentation();
    T::refreshTrustedDevices(*coordinator);
    untilPublished(*coordinator, before);
    EXPECT_FALSE(coordinator->presentation()->connectionNotice);
    EXPECT_FALSE(trust->localRecord(android.id, android.localRole)->autoJoin);
  }
}

TEST_F(CoordinatorTrustedDevices, AutoJoinForAPairChangedElsewhereShowsTheNoticeAndTheRebuiltList) {
  for (const char* chosen : {"english", "indonesian"}) {
    SCOPED_TRACE(chosen);
    language.store(Json(chosen));
    const auto pair = storedPair(core::ZYLLocalRole::player);
    const auto coordinator = listed(ZYLUIRole::player, 3);
    // Revoked once the list shows three rows, so the entry passed next names a pair that the store
    // has already dropped.
    trust->revokeLocal(pair);
    coordinator->setTrustedHostAutoJoin(ZYLTrustedDevicePresentation(pair.id, pair.name, "", pair), true);
    runUntil([&] { return coordinator->presentation()->connectionNotice.has_value(); });
    const auto notice = *coordinator->presentation()->connectionNotice;
    EXPECT_EQ(notice.kind(), ZYLConnectionNoticeKind::failed);
    EXPECT_EQ(notice.title(), std::string(chosen) == "english" ? "Trusted devices" : "Perangkat tepercaya");
    const auto stale = std::make_exception_ptr(core::ZYLSecurityError::staleAuthorization());
    // The expected text is built from the same error while the chosen language is still stored, so
    // it follows the language without being spelled out here.
    EXPECT_EQ(notice.message(), ZYLMobileCoordinator::controlMessage(stale));
    // Awaited separately from the notice: the list falls from three rows to the two code-paired
    // devices.
    runUntil([&] { return coordinator->presentation()->trustedDevices.size() == 2; });
    trust->revokeAll();
  }
}

}  // namespace
}  // namespace zyl::ui
