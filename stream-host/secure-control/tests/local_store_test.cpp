// The local store's operations, on a host store and a player store that
// share one folder.
#include "stream-host/secure-control/local_store.hpp"

#include <gtest/gtest.h>

#include "platform/notification_center.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"
#include "stream-host/secure-control/tests/local_test_support.hpp"

namespace zyl::host {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using test::failureOf;
using test::hex32;
using test::key64;

// Adds to the two stores a counter of change announcements, so a test can tell a quiet write, or
// no write at all, from an announced one.
class LocalStore : public test::LocalStores, public testing::Test {
 protected:
  LocalStore() {
    // The observer sits on the process-wide centre and ignores the details it is given, so writes
    // of the host store and of the player store both count.
    token_ = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(ZYLLocalStore::willChange), [this](const std::string&, const platform::UserInfo&) { ++changes; });
  }

  // What the host holds about the player after a pairing (from the host's
  // local access handler), accepted on the host store.
  ZYLLocalRecord paired(const Json& changes = Json::object()) {
    // The template's epoch "e" would be refused, so the host's real epoch goes in first; `changes`
    // can still replace it.
    Json object{{"epoch", host.epoch()}};
    object.update(changes);
    const ZYLLocalRecord record = test::record(object);
    return host.accept(record, host.binding(record.id));
  }

  // The record the host sends the player in its "accepted" reply: about the
  // player, as the player's store must see itself in it.
  static ZYLLocalRecord hostReply(const Json& changes = Json::object()) {
    // The revision differs from the template's, so a test can follow where it goes: on the player
    // it ends up as `remoteRevision`, while the pair id is kept as it is.
    Json object{{"id", "player-1"}, {"key", key64('b')}, {"pairId", hex32('5')}, {"revision", hex32('6')}};
    object.update(changes);
    return test::record(object);
  }

  ZYLLocalRecord rememberOnPlayer(const ZYLLocalRecord& remote, const std::string& name = "Studio",
                                  const std::string& address = "10.0.0.2", const std::string& platform = "linux") {
    // The binding is read right before the call, so a refusal here cannot come from an outdated
    // expectation.
    return player.remember(remote, "host-1", key64('a'), name, address, platform, player.binding("host-1"));
  }

  // Tests set this back to zero after their setup, so that just the step being examined is
  // counted.
  int changes = 0;

 private:
  platform::NotificationCenter::Token token_;
};

TEST_F(LocalStore, OpensOnlyAValidIdentityAndTouchesNoFile) {
  struct Case {
    std::string id;
    std::string key;
    std::string role;
  };
  // Each case breaks one rule: an empty id, an id of 129 characters where 128 is the limit,
  // upper-case digits, a key of 63 digits, and an unknown role.
  const Case cases[] = {
      {"", key64('a'), "host"},
      {std::string(129, 'i'), key64('a'), "host"},
      {"host-1", std::string(64, 'A'), "host"},
      {"host-1", key64('a').substr(1), "host"},
      {"host-1", key64('a'), "viewer"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failureOf([&] { ZYLLocalStore(c.id, c.key, c.role, root); }), "invalid_request") << c.id << c.role;
  const ZYLLocalStore longest(std::string(128, 'i'), key64('a'), "player", root);
  // The folder is missing even after a successful construction: opening a store has no effect on
  // disk, and the folder appears with the first operation that needs it.
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(ZYLLocalStore::defaultRoot().filename(), "Desktop");
  EXPECT_EQ(ZYLLocalStore::defaultRoot().parent_path().filename(), "ZYL Stream Host");
}

TEST_F(LocalStore, FindRefusesMalformedKeysAndAnswersNothingForStrangers) {
  // The key's form is checked before the disk is touched, which is why the folder still does not
  // exist afterwards. The well-formed key below gets as far as the folder and creates it with mode
  // 0700.
  EXPECT_EQ(failureOf([&] { host.find(std::string(64, 'B')); }), "invalid_request");
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(host.find(key64('c')), std::nullopt);
  EXPECT_EQ(test::modeOf(root), 0700u);
}

TEST_F(LocalStore, BindingIsKeyAndRevisionOfEachCurrentRecord) {
  EXPECT_EQ(host.binding("player-1"), "");
  const ZYLLocalRecord record = paired();
  // The binding joins 64 key digits and 32 revision digits into 96 characters, so it changes when
  // either the key or the revision does. A device without a current record has the empty binding.
  EXPECT_EQ(host.binding("player-1"), key64('b') + record.revision);
  EXPECT_EQ(host.binding("player-2"), "");
  EXPECT_EQ(host.records(), std::vector<ZYLLocalRecord>{record});
  // The player store beside it sees none of the host's records.
  EXPECT_TRUE(player.records().empty());
}

TEST_F(LocalStore, RememberRefusesARecordNotAboutThisDeviceBeforeReadingAnyFile) {
  struct Case {
    const char* name;
    Json changes;
  };
  // The replies are well-formed records, so the refusal comes from comparing them with the
  // player's own id, key and role. The revoked one also has its inputs set to 0, as a revocation
  // in the store does.
  const Case cases[] = {
      {"revoked", {{"revoked", true}, {"inputDevices", ZYLLocalInputFlags::json(0)}}},
      {"another device id", {{"id", "player-2"}}},
      {"another key", {{"key", key64('c')}}},
      {"written by a player", {{"peerRole", "host"}, {"localRole", "player"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] {
                player.remember(hostReply(c.changes), "host-1", key64('a'), "Studio", "10.0.0.2", "linux", "");
              }),
              "identity_changed")
        << c.name;
    // Checked in every round: had the comparison come after a read, the folder would exist by now.
    EXPECT_FALSE(fs::exists(root)) << c.name;
  }
}

TEST_F(LocalStore, RememberKeepsThePairingAndTakesTheNewAddress) {
  // The remembered record is turned round: id, key, name and address come from the arguments and
  // describe the host, while pair id, inputs and revision come from the host's reply.
  const ZYLLocalRecord first = rememberOnPlayer(hostReply());
  EXPECT_EQ(first.id, "host-1");
  EXPECT_EQ(first.key, key64('a'));
  EXPECT_EQ(first.peerRole, "host");
  EXPECT_EQ(first.localRole, "player");
  EXPECT_EQ(first.pairId, hex32('5'));
  EXPECT_EQ(first.remoteRevision, hex32('6'));
  EXPECT_EQ(first.inputDevices, 3);
  EXPECT_TRUE(first.autoJoin);  // a new pairing on a player joins by itself
  EXPECT_EQ(first.epoch, player.epoch());
  EXPECT_EQ(player.find(key64('a')), first);
  // Turning automatic joining off here lets the next step show that repeating a pairing does not
  // bring back the default of a new one.
  const ZYLLocalRecord quiet = player.policy(first, false, first.inputDevices, false);

  // The same pairing again, from a new address and under new names.
  const ZYLLocalRecord again = rememberOnPlayer(hostReply({{"revision", hex32('7')}}), "Other", "10.0.0.3", "windows");
  EXPECT_EQ(again.name, "Studio");
  EXPECT_EQ(again.platform, "linux");
  EXPECT_FALSE(again.autoJoin);
  EXPECT_EQ(again.address, "10.0.0.3");
  EXPECT_EQ(again.remoteRevision, hex32('7'));
  // A new address and a new remote revision do not count as a change of the grant, so the player's
  // own revision stays.
  EXPECT_EQ(again.revision, quiet.revision);

  // The host now grants the mouse only: a new revision.
  const ZYLLocalRecord narrowed =
      rememberOnPlayer(hostReply({{"revision", hex32('8')}, {"inputDevices", ZYLLocalInputFlags::json(1)}}));
  // Inputs went from 3 to 1. That does change the grant, so the record gets a new revision and
  // older copies stop being current.
  EXPECT_EQ(narrowed.inputDevices, 1);
  EXPECT_NE(narrowed.revision, again.revision);
  EXPECT_EQ(player.find(key64('a')), narrowed);
}

TEST_F(LocalStore, ANewPairingJoinsByItselfOnlyOnAPlayer) {
  // The player's record about the host, as the player sends it back.
  Json playerReply{{"id", "host-1"}, {"key", key64('a')}, {"peerRole", "host"}, {"localRole", "player"}};
  // The same call with the roles exchanged: the reply describes the host itself, and the arguments
  // describe the player. The expected binding is "" because nothing is stored yet.
  const ZYLLocalRecord onHost =
      host.remember(test::record(playerReply), "player-1", key64('b'), "Ruang tamu", "10.0.0.7", "linux", "");
  EXPECT_FALSE(onHost.autoJoin);
  EXPECT_EQ(onHost.peerRole, "player");
  EXPECT_EQ(onHost.inputDevices, 3);
  EXPECT_TRUE(rememberOnPlayer(hostReply()).autoJoin);
}

TEST_F(LocalStore, AcceptingWhatIsStoredApartFromAutoJoinWritesNothing) {
  // The stored record has automatic joining on, so the offer below, which has it off, differs from
  // it in that one field.
  const ZYLLocalRecord stored = host.policy(paired(), true, 3, false);
  const fs::path file = root / name(host, key64('b') + ".json");
  const auto written = fs::last_write_time(file);
  const std::string before = test::contents(file);
  changes = 0;

  ZYLLocalRecord offered = stored;
  offered.autoJoin = false;
  // The answer is the stored record and not the offered one, so the local choice about joining
  // survives a repeated accept.
  EXPECT_EQ(host.accept(offered, host.binding("player-1")), stored);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(test::contents(file), before);
  // Equal contents alone would not reveal a rewrite with the same bytes; the unchanged time does.
  EXPECT_EQ(fs::last_write_time(file), written);
}

TEST_F(LocalStore, AcceptRefusesWhatNoLongerFits) {
  const ZYLLocalRecord record = paired();
  const std::string binding = host.binding("player-1");
  // Another writer renews the record after the binding was read.
  const ZYLLocalRecord renewed = host.policy(record, false, 1, false);
  ZYLLocalRecord late = record;
  // A revision of its own keeps the late record from being taken for what is already stored.
  late.revision = hex32('9');
  changes = 0;
  EXPECT_EQ(failureOf([&] { host.accept(late, binding); }), "identity_changed");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(host.find(key64('b')), renewed);

  struct Case {
    const char* name;
    Json changes;
  };
  const Case cases[] = {
      {"device bound to another key", {{"key", key64('c')}}},
      {"another epoch", {{"epoch", "older"}}},
      {"a player's record on a host store", {{"id", "host-9"}, {"peerRole", "host"}, {"localRole", "player"}}},
      {"revoked", {{"revoked", true}, {"inputDevices", ZYLLocalInputFlags::json(0)}}},
  };
  for (const auto& c : cases) {
    Json object{{"epoch", host.epoch()}};
    object.update(c.changes);
    const ZYLLocalRecord offered = test::record(object);
    // The binding is fetched anew for each offer, so these refusals come from the record's content
    // and not from an outdated expectation. For the unknown id "host-9" it is "".
    EXPECT_EQ(failureOf([&] { host.accept(offered, host.binding(offered.id)); }), "identity_changed") << c.name;
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(host.records(), std::vector<ZYLLocalRecord>{renewed});
}

TEST_F(LocalStore, PolicyChangesAutoJoinQuietlyAndInputsWithANewRevision) {
  const ZYLLocalRecord record = paired();
  changes = 0;
  const ZYLLocalRecord joined = host.policy(record, true, record.inputDevices, false);
  EXPECT_TRUE(joined.autoJoin);
  EXPECT_EQ(joined.revision, record.revision);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(host.find(key64('b')), joined);
  // `record` differs from the stored one in automatic joining alone, which does not make a held
  // copy outdated.
  EXPECT_TRUE(host.current(record, 3));  // held from before the change

  // Nothing to change: nothing written.
  EXPECT_EQ(host.policy(joined, true, 3, false), joined);
  EXPECT_EQ(changes, 0);

  // Inputs change from 3 to 1 this time, so there is one announcement and a new revision. The old
  // copy then fails even for the empty mask 0.
  const ZYLLocalRecord narrowed = host.policy(joined, true, 1, false);
  EXPECT_EQ(narrowed.inputDevices, 1);
  EXPECT_NE(narrowed.revision, record.revision);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(host.current(record, 0));
  EXPECT_TRUE(host.current(narrowed, 1));
}

TEST_F(LocalStore, PolicyRefusesStaleRecordsAndInputsBeyondThePairing) {
  const ZYLLocalRecord record = paired({{"availableInputs", ZYLLocalInputFlags::json(3)}});
  // The record offers inputs 3, binary 0011. Both 8 (1000) and 4 (0100) ask for a bit outside it
  // and are refused as a mismatch with the record, while 16 is not a valid set of inputs at all
  // and fails with a word of its own.
  EXPECT_EQ(failureOf([&] { host.policy(record, false, 8, false); }), "trust_changed");   // the touch screen
  EXPECT_EQ(failureOf([&] { host.policy(record, false, 4, false); }), "trust_changed");   // not available
  EXPECT_EQ(failureOf([&] { host.policy(record, false, 16, false); }), "invalid_input_devices");
  ZYLLocalRecord stale = record;
  // The revision still matches here, so the refusal shows that the other fields are compared as
  // well.
  stale.name = "Dapur";
  EXPECT_EQ(failureOf([&] { host.policy(stale, false, 3, false); }), "trust_changed");
  ZYLLocalRecord stranger = record;
  stranger.key = key64('c');
  EXPECT_EQ(failureOf([&] { host.policy(stranger, false, 3, false); }), "trust_changed");
  EXPECT_EQ(host.find(key64('b')), record);
}

TEST_F(LocalStore, RevokingHidesThePeerForGood) {
  const ZYLLocalRecord record = paired();
  const ZYLLocalRecord revoked = host.policy(record, record.autoJoin, 0, true);
  EXPECT_TRUE(revoked.revoked);
  EXPECT_EQ(revoked.inputDevices, 0);
  EXPECT_NE(revoked.revision, record.revision);
  EXPECT_EQ(host.find(key64('b')), std::nullopt);
  // With the binding empty again, a new pairing of the same device can be accepted as if it were
  // the first, which the last step does.
  EXPECT_EQ(host.binding("player-1"), "");
  EXPECT_FALSE(host.current(record, 0));
  // Still on disk, and a revoked record cannot be changed again.
  const auto file = DesktopPermissionFiles::read(name(host, key64('b') + ".json"), root);
  EXPECT_EQ(ZYLLocalRecord::parse(platform::parseJson(*file)), revoked);
  EXPECT_EQ(failureOf([&] { host.policy(revoked, false, 0, true); }), "trust_changed");
  // A new pairing under the same key replaces it.
  const ZYLLocalRecord again = paired({{"pairId", hex32('c')}, {"revision", hex32('d')}});
  EXPECT_EQ(host.find(key64('b')), again);
}

TEST_F(LocalStore, CurrentChecksTheGrantBeforeAnyFile) {
  const ZYLLocalRecord record = paired();
  EXPECT_TRUE(host.current(record, 0));
  EXPECT_TRUE(host.current(record, 3));
  ZYLLocalRecord otherJoin = record;
  otherJoin.autoJoin = true;
  EXPECT_TRUE(host.current(otherJoin, 0));

  // A store whose folder does not exist yet: an ungranted bit answers
  // without looking, a granted one looks (and so creates the folder).
  const fs::path elsewhere = folder.path() / "elsewhere";
  // The identity is the same as the host store's, so the different answers below come from the
  // empty folder and the requested bits alone.
  const ZYLLocalStore fresh("host-1", key64('a'), "host", elsewhere);
  EXPECT_FALSE(fresh.current(record, 4));
  EXPECT_FALSE(fs::exists(elsewhere));
  // Bit 1 is part of the granted 3, so the store has to look on disk, where it finds no such
  // record. Bit 4 was settled by the grant alone.
  EXPECT_FALSE(fresh.current(record, 1));
  EXPECT_TRUE(fs::exists(elsewhere));

  // Failures are false, never thrown.
  DesktopPermissionFiles::write("broken", name(host, "epoch"), root);
  // Other operations throw on such an epoch file; `current` turns that failure into a plain no, so
  // callers need no handler around it.
  EXPECT_FALSE(host.current(record, 0));
}

}  // namespace
}  // namespace zyl::host
