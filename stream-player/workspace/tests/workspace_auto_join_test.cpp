// Auto-join choices: internet devices by their join key while the client is
// fresh, local computers by their trust record in the player's local store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <system_error>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

using platform::Json;

// Checks how the workspace reports and changes the auto-join choice of a computer. An AutoJoin
// answer is a pair: whether the choice can be used now, then the choice itself, which is true when
// nothing is stored. Internet computers go through the client's device list and pairings to a key
// in `internetAutoJoin`; local ones go through their host id to a trust record, for which
// started() must have brought up the listener. The tests set up one of these sources, call
// setAutoJoin through set(), and compare the answer with what was stored.
constexpr const char* kFirst = "3f2b8c1e-6a4d-4e0f-9b7a-1c2d3e4f5a6b";
constexpr const char* kSecond = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A null `revoked` leaves the pairing live, a date text makes it revoked. The ids "dev-1" and "me"
// have to match device() and the snapshot in client(), or no pairing would be found.
Json pairing(std::string id, Json revoked = nullptr) {
  return Json{{"id", std::move(id)}, {"target_id", "dev-1"}, {"requester_id", "me"}, {"revoked_at", std::move(revoked)}};
}

// "FP" and "N1" are the fingerprint and native id given in device(), so these have to change
// together. For kFirst the key is its UUID followed by ":FP:N1".
std::string keyOf(const std::string& pairingID) { return pairingID + ":FP:N1"; }

InternetDevice device() {
  InternetDevice value;
  value.id = "dev-1";
  value.label = "Studio";
  value.kind = "host";
  value.fingerprint = "FP";
  InternetDevice::Capabilities capabilities;
  capabilities.nativeRole = "host";
  capabilities.nativeID = "N1";
  value.nativeCapabilities = capabilities;
  return value;
}

// Carries nothing but id and origin, so "dev-1" after the prefix is the one link to the device
// that client() publishes.
PlayerComputer internetComputer() {
  PlayerComputer computer;
  computer.id = "internet:dev-1";
  computer.origin = ComputerOrigin::internet;
  return computer;
}

// Either id may be absent, which lets the tests show which of the two picks the trust record.
PlayerComputer localComputer(std::optional<std::string> verified, std::optional<std::string> advertised) {
  PlayerComputer computer;
  computer.id = "local";
  computer.origin = ComputerOrigin::manual;
  computer.verifiedDeviceID = std::move(verified);
  computer.advertisedID = std::move(advertised);
  return computer;
}

// Turns an outcome into one text, so a single comparison covers the type, code and status.
// "pairing_required 0" thus also says that the error is not an authentication one, since that
// would add " auth".
std::string failureCode(std::exception_ptr error) {
  if (!error) return "ok";
  try {
    std::rethrow_exception(error);
  } catch (const smart::ZYLSmartError& failure) {
    return failure.code() + (failure.authentication() ? " auth" : "") + " " + std::to_string(failure.status());
  } catch (const std::system_error& failure) {
    return failure.code() == std::errc::io_error ? "EIO" : "system";
  } catch (...) {
    return "other";
  }
}

class WorkspaceAutoJoinTest : public test::WorkspaceFixture {
 protected:
  std::shared_ptr<PlayerWorkspace> workspace(bool review = false) {
    auto made = make(review);
    made->inspectionChecking = [] { return false; };
    return made;
  }
  // `age` is how many seconds ago the client was last checked. It is taken from the test clock,
  // which moves only by hand, so an age of 44.9 does not creep towards 45 while a test runs.
  std::shared_ptr<InternetClient> client(Json pairings, InternetStatus status = InternetStatus::connected,
                                         double age = 0) {
    auto made = InternetClient::create(InternetRole::player, platform::UserDefaults("auto-join-client", folder.path()),
                                       {}, false);
    made->setSnapshotForTest(Json{{"device_id", "me"}, {"pairings", std::move(pairings)}});
    made->publishDevicesForTest({device()});
    made->publishStatusForTest(status);
    made->setCheckedForTest(platform::uptimeSeconds() - age);
    return made;
  }
  // The workspace started as far as its listener, with the local records read.
  std::shared_ptr<PlayerWorkspace> started() {
    auto player = workspace();
    player->start();
    // Startup also runs a search, so both have to end before a test touches the catalog or the
    // records. The scripted scanner has no answers here and returns an empty snapshot.
    runUntil([&] { return player->receiverStartup->done() && !*player->searching.current(); });
    EXPECT_FALSE(player->results.current()->contains("receiver-startup"));
    EXPECT_NE(player->desktop->localAccess(), nullptr);
    return player;
  }
  // A trust record of host `hostID` (key of `digit`s) in the player's store.
  static host::ZYLLocalRecord trust(PlayerWorkspace& player, const std::string& hostID, char digit, int inputs) {
    // Writes straight into the store, behind the workspace's back: the rows show the record only
    // after localChanged() and a turn of the main queue. The returned record holds the key,
    // revision and first choice for later comparison.
    return zyl::test::trustHost(*player.desktop->localAccess()->store(), hostID, std::string(64, digit), inputs,
                                std::string(32, digit));
  }
  std::string set(PlayerWorkspace& player, const PlayerComputer& computer, bool value,
                  std::shared_ptr<InternetClient> internet) {
    return failureCode(finish(player.setAutoJoin(computer, value, std::move(internet))));
  }

  platform::ScopedTestClock clock;
};

TEST_F(WorkspaceAutoJoinTest, InternetDevices) {
  struct Case {
    const char* name;
    Json pairings;
    std::map<std::string, bool> stored;
    InternetStatus status;
    double age;
    bool allowed;
  };
  // The limit lies between the two ages: 44.9 s is still fresh, 45 s is not. A revoked pairing is
  // passed over for the next one, but a live match whose id is no UUID ends the search, although
  // kSecond behind it would do.
  const std::vector<Case> cases = {
      {"fresh, nothing stored", Json::array({pairing(kFirst)}), {}, InternetStatus::connected, 0, true},
      {"stored false", Json::array({pairing(kFirst)}), {{keyOf(kFirst), false}}, InternetStatus::connected, 0, false},
      {"stored true", Json::array({pairing(kFirst)}), {{keyOf(kFirst), true}}, InternetStatus::connected, 44.9, true},
      {"checked 45 s ago", Json::array({pairing(kFirst)}), {}, InternetStatus::connected, 45, false},
      {"connecting", Json::array({pairing(kFirst)}), {}, InternetStatus::connecting, 0, false},
      {"revoked first, the next live one decides",
       Json::array({pairing(kFirst, "2026-01-01T00:00:00Z"), pairing(kSecond)}), {{keyOf(kSecond), false}},
       InternetStatus::connected, 0, false},
      {"first match not a UUID", Json::array({pairing("not-a-uuid"), pairing(kSecond)}), {},
       InternetStatus::connected, 0, false},
      {"no pairings", Json::array(), {}, InternetStatus::connected, 0, false},
  };
  const auto player = workspace();
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    player->internetAutoJoin = entry.stored;
    const auto internet = client(entry.pairings, entry.status, entry.age);
    EXPECT_EQ(player->internetAutoJoinAllowed(device(), *internet), entry.allowed);
    const bool keyed = PlayerWorkspace::internetJoinKey(device(), *internet).has_value();
    const bool fresh = entry.status == InternetStatus::connected && entry.age < 45;
    // Without a key this is end(), just as for a key with nothing stored. Both give the choice
    // true, but only a key can make the first half true. "stored false" gives {true, false} and
    // "connecting" gives {false, true}; neither allows joining, which needs both halves.
    const auto stored = keyed ? entry.stored.find(*PlayerWorkspace::internetJoinKey(device(), *internet))
                              : entry.stored.end();
    const PlayerWorkspace::AutoJoin expected =
        keyed ? PlayerWorkspace::AutoJoin{fresh, stored == entry.stored.end() || stored->second}
              : PlayerWorkspace::AutoJoin{false, true};
    EXPECT_EQ(player->autoJoin(internetComputer(), *internet), expected);
  }
}

TEST_F(WorkspaceAutoJoinTest, ChangingAnInternetChoice) {
  const auto player = workspace();
  const auto internet = client(Json::array({pairing(kFirst)}));
  // Read before the change, so the later comparison shows that the change was announced to those
  // who watch the counter.
  const std::uint64_t before = *player->changes.current();
  EXPECT_EQ(set(*player, internetComputer(), false, internet), "ok");
  EXPECT_EQ(player->internetAutoJoin, (std::map<std::string, bool>{{keyOf(kFirst), false}}));
  EXPECT_EQ(suite().object("internetAutoJoin"), (Json{{keyOf(kFirst), false}}));
  EXPECT_GT(*player->changes.current(), before);
  EXPECT_EQ(player->autoJoin(internetComputer(), *internet), (PlayerWorkspace::AutoJoin{true, false}));
  // The next launch reads it back.
  EXPECT_EQ(workspace()->internetAutoJoin, player->internetAutoJoin);

  // Not connected, no pairing and no client at all are refused with the same error. Each call asks
  // for true while false is stored, so a refusal that wrote anyway would show below.
  EXPECT_EQ(set(*player, internetComputer(), true, client(Json::array({pairing(kFirst)}), InternetStatus::connecting)),
            "pairing_required 0");
  EXPECT_EQ(set(*player, internetComputer(), true, client(Json::array())), "pairing_required 0");
  EXPECT_EQ(set(*player, internetComputer(), true, nullptr), "pairing_required 0");
  EXPECT_EQ(player->internetAutoJoin.at(keyOf(kFirst)), false);

  // In review mode the call succeeds but leaves no entry, and the answer stays {false, true} even
  // with a connected client.
  const auto review = workspace(true);
  EXPECT_EQ(set(*review, internetComputer(), false, internet), "ok");
  EXPECT_TRUE(review->internetAutoJoin.empty());
  EXPECT_EQ(review->autoJoin(internetComputer(), *internet), (PlayerWorkspace::AutoJoin{false, true}));
}

TEST_F(WorkspaceAutoJoinTest, AFailedWriteRollsBothCopiesBack) {
  // Stored before the workspace is made, because it loads its choices on creation. Synchronizing
  // puts the file on disk, so there is something for the failed write to leave alone.
  suite().set("internetAutoJoin", Json{{"kept", true}});
  ASSERT_TRUE(suite().synchronize());
  const auto player = workspace();
  const auto internet = client(Json::array({pairing(kFirst)}));
  const auto file = suite().file();
  // A defaults folder others may write to is never written to (even by root).
  ASSERT_EQ(::chmod(file.parent_path().c_str(), 0777), 0);
  EXPECT_EQ(set(*player, internetComputer(), false, internet), "EIO");
  // The mode goes back before anything is read again, so the checks below see what the refused
  // write left behind.
  ASSERT_EQ(::chmod(file.parent_path().c_str(), 0700), 0);
  EXPECT_EQ(player->internetAutoJoin, (std::map<std::string, bool>{{"kept", true}}));
  EXPECT_EQ(suite().object("internetAutoJoin"), (Json{{"kept", true}}));
  // Parsed from disk directly, past any copy the defaults hold in memory.
  std::ifstream stream(file);
  EXPECT_EQ(Json::parse(stream).at("internetAutoJoin"), (Json{{"kept", true}}));
}

TEST_F(WorkspaceAutoJoinTest, AChoiceThatWouldNotLoadBackIsRefused) {
  Json full = Json::object();
  // Fills the map to 256 entries, the most that the test expects to load. These keys are not
  // shaped like join keys, so loading does not depend on that shape.
  for (int index = 0; index < 256; ++index) full["key-" + std::to_string(index)] = true;
  suite().set("internetAutoJoin", full);
  const auto player = workspace();
  const auto internet = client(Json::array({pairing(kFirst)}));
  ASSERT_EQ(player->internetAutoJoin.size(), 256u);
  // The key of kFirst is not among the 256, so storing it would need one more entry. The refusal
  // must leave both the map and the stored object as they were.
  EXPECT_EQ(set(*player, internetComputer(), false, internet), "EIO") << "a 257th entry";
  EXPECT_EQ(player->internetAutoJoin.size(), 256u);
  EXPECT_EQ(suite().object("internetAutoJoin"), full);
  EXPECT_EQ(workspace()->internetAutoJoin.size(), 256u) << "still loads whole";
}

TEST_F(WorkspaceAutoJoinTest, LocalComputersAnswerFromTheirTrustRecord) {
  const auto internet = client(Json::array());
  const auto player = started();
  EXPECT_EQ(player->autoJoin(localComputer("host-a", std::nullopt), *internet),
            (PlayerWorkspace::AutoJoin{false, true}));
  const auto recordA = trust(*player, "host-a", 'a', 3);
  const auto recordB = trust(*player, "host-b", 'c', 1);
  // Tells the workspace that the store changed. The rows follow later on the main queue, hence the
  // wait for the first record to show.
  player->desktop->localChanged();
  runUntil([&] { return player->autoJoin(localComputer("host-a", std::nullopt), *internet).enabled; });

  struct Case {
    const char* name;
    PlayerComputer computer;
    PlayerWorkspace::AutoJoin expected;
  };
  // The verified id decides even when it leads nowhere: "host-x" has no record, and the advertised
  // "host-a", which has one, is not tried.
  const std::vector<Case> cases = {
      {"verified", localComputer("host-a", std::nullopt), {true, recordA.autoJoin}},
      {"advertised only", localComputer(std::nullopt, "host-b"), {true, recordB.autoJoin}},
      {"verified wins over advertised", localComputer("host-x", "host-a"), {false, true}},
      {"no ids", localComputer(std::nullopt, std::nullopt), {false, true}},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(player->autoJoin(entry.computer, *internet), entry.expected) << entry.name;
  }

  // The change goes into the record, its inputs unchanged, and the copy the
  // rows read follows.
  EXPECT_EQ(set(*player, localComputer("host-a", "host-b"), !recordA.autoJoin, internet), "ok");
  const auto store = player->desktop->localAccess()->store();
  // Looked up in the store itself, not in the copy that autoJoin reads, so a change made to that
  // copy alone would fail here.
  const auto stored = store->find(recordA.key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->autoJoin, !recordA.autoJoin);
  EXPECT_EQ(stored->inputDevices, 3);
  EXPECT_EQ(stored->revision, recordA.revision);
  EXPECT_EQ(player->autoJoin(localComputer("host-a", std::nullopt), *internet),
            (PlayerWorkspace::AutoJoin{true, !recordA.autoJoin}));
  EXPECT_EQ(player->autoJoin(localComputer(std::nullopt, "host-b"), *internet),
            (PlayerWorkspace::AutoJoin{true, recordB.autoJoin}));

  // Changing follows the same lookup as reading: an unknown verified id is refused despite the
  // known advertised one, and so is a computer without ids.
  EXPECT_EQ(set(*player, localComputer("host-x", "host-a"), true, internet), "pairing_required 0");
  EXPECT_EQ(set(*player, localComputer(std::nullopt, std::nullopt), true, internet), "pairing_required 0");
}

TEST_F(WorkspaceAutoJoinTest, WithoutTheLocalListenerNothingCanChange) {
  const auto internet = client(Json::array());
  // Made but not started, so there is no local record to answer from or to change.
  const auto player = workspace();
  EXPECT_EQ(player->autoJoin(localComputer("host-a", std::nullopt), *internet), (PlayerWorkspace::AutoJoin{false, true}));
  EXPECT_EQ(set(*player, localComputer("host-a", std::nullopt), true, internet), "pairing_required 0");
  // A sample computer in review mode needs no trust record: its answer follows whether it is
  // online, and the choice stays true.
  PlayerComputer sample = PlayerWorkspace::reviewComputers().front();
  EXPECT_EQ(workspace(true)->autoJoin(sample, *internet), (PlayerWorkspace::AutoJoin{true, true}));
  sample.online = false;
  EXPECT_EQ(workspace(true)->autoJoin(sample, *internet), (PlayerWorkspace::AutoJoin{false, true}));
}

}  // namespace
}  // namespace zyl::player
