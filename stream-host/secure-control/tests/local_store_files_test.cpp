// The local store's files: epoch, listing limits, markers, lease cleanup,
// the change notification and the store lock across processes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/notification_center.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"
#include "stream-host/secure-control/tests/local_test_support.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using test::failureOf;
using test::key64;

// Zero-pads the index to 64 lower-case hex digits, so 1 becomes sixty-three zeros and a 1, and 512
// ends in 200. Distinct indexes therefore give distinct, well-formed keys. The array has one char
// more than the digits for the terminating zero.
std::string keyOf(unsigned index) {
  char text[65];
  std::snprintf(text, sizeof text, "%064x", index);
  return text;
}

class LocalStoreFiles : public test::LocalStores, public testing::Test {
 protected:
  // Puts a record file of the host store in place without the store.
  void plantRecord(const std::string& key, const Json& changes = Json::object()) {
    Json object = test::recordObject();
    object["key"] = key;
    // Asking the store for its epoch also creates the folder and the epoch file, which the plain
    // stream below would not do. Since `changes` is merged last, a caller can override the key or
    // epoch inside the record while the file name still follows `key`.
    object["epoch"] = host.epoch();
    object.update(changes);
    // Written plainly: hundreds of synced writes would only slow the tests.
    const fs::path file = root / name(host, key + ".json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the mode is set.
    std::ofstream(file) << object.dump();
    ::chmod(file.c_str(), 0600);
  }

  // The host's record about the player, stored.
  ZYLLocalRecord stored(const Json& changes = Json::object()) {
    // The template's epoch "e" is not the store's own, and `accept` refuses a record of another
    // epoch, so the real one has to go in first.
    Json object{{"epoch", host.epoch()}};
    object.update(changes);
    const ZYLLocalRecord record = test::record(object);
    return host.accept(record, host.binding(record.id));
  }

  // With a null `localRecord` the lease is written without that field at all, rather than with a
  // null in it.
  void plantLease(const std::string& name, const Json& localRecord) {
    Json lease{{"generation", name}, {"token", 7}};
    if (!localRecord.is_null()) lease["localRecord"] = localRecord;
    DesktopPermissionFiles::write(lease.dump(), "lease-" + name, root);
  }
};

TEST_F(LocalStoreFiles, EpochIsThirtyTwoLowerCaseHexDigitsAndNothingElse) {
  struct Case {
    const char* name;
    std::string content;
    bool valid;
  };
  const std::string digits = "0123456789abcdef0123456789abcdef";
  // The bad values sit close to the good one: the line feed makes 33 characters, the \xff string
  // still has exactly 32 bytes, so a length check alone would let it through, and dropping the
  // first digit leaves 31.
  const Case cases[] = {
      {"valid", digits, true},
      {"trailing line feed", digits + "\n", false},
      {"upper case", "0123456789ABCDEF0123456789ABCDEF", false},
      {"not UTF-8", std::string(32, '\xff'), false},
      {"31 digits", digits.substr(1), false},
  };
  for (const auto& c : cases) {
    // Every round overwrites the same epoch file, so the store must read the file again on each
    // call instead of keeping the earlier value.
    DesktopPermissionFiles::write(c.content, name(host, "epoch"), root);
    if (c.valid) {
      EXPECT_EQ(host.epoch(), c.content) << c.name;
    } else {
      EXPECT_EQ(failureOf([&] { host.epoch(); }), "local_epoch_invalid") << c.name;
      // Listing depends on the epoch, so a bad epoch file fails it with the same word instead of
      // giving an empty list.
      EXPECT_EQ(failureOf([&] { host.records(); }), "local_epoch_invalid") << c.name;
    }
  }
}

TEST_F(LocalStoreFiles, FirstEpochIsCreatedOnceWhoeverAsksFirst) {
  // Three askers race for the first epoch: another process, this store object on one thread, and a
  // second store object over the same folder on another thread. All must come back with one value,
  // whichever of them wrote the file.
  test::ChildProcess peer(ZYL_LOCAL_STORE_PEER, {root.string(), host.id(), host.key(), "host", "epoch"});
  auto first = std::async(std::launch::async, [&] { return host.epoch(); });
  auto second = std::async(std::launch::async, [&] {
    const ZYLLocalStore again(host.id(), host.key(), "host", root);
    return again.epoch();
  });
  const std::string epoch = first.get();
  EXPECT_EQ(second.get(), epoch);
  EXPECT_EQ(peer.readLine(10s), "ok " + epoch);
  EXPECT_EQ(peer.wait(10s), 0);
  EXPECT_EQ(epoch.size(), 32u);
  EXPECT_EQ(test::contents(root / name(host, "epoch")), epoch);
  EXPECT_EQ(test::modeOf(root / name(host, "epoch")), 0600u);
  // The exact list also proves that no temporary file is left behind. It has to be checked before
  // the player store is asked for its epoch, because that adds files to the same folder.
  EXPECT_EQ(test::namesIn(root), (std::vector<std::string>{name(host, "epoch"), name(host, "lock")}));
  // The player store next to it has an epoch of its own.
  EXPECT_NE(player.epoch(), epoch);
}

TEST_F(LocalStoreFiles, ListsUpToFiveHundredTwelveRecordFiles) {
  // Indexes 1 to 512 fill the store exactly to its limit. Each record gets its own id as well as
  // its own key, so no two of them describe the same device.
  for (unsigned index = 1; index <= 512; ++index)
    plantRecord(keyOf(index), {{"id", "player-" + std::to_string(index)}});
  EXPECT_EQ(host.records().size(), 512u);
  // Files of the player store beside it do not count.
  EXPECT_TRUE(player.records().empty());
  // The 513th file crosses the limit, and the whole listing then fails rather than being cut to
  // 512.
  plantRecord(keyOf(513), {{"id", "player-513"}});
  EXPECT_EQ(failureOf([&] { host.records(); }), "trust_store_full");
  // Looking up a binding goes through the listing too, so it fails even though player-1 itself is
  // stored and valid.
  EXPECT_EQ(failureOf([&] { host.binding("player-1"); }), "trust_store_full");
}

TEST_F(LocalStoreFiles, ListingFailsOnAStrayNameAndSkipsOtherVersions) {
  plantRecord(key64('b'));
  // A different version is not an error: the listing leaves the record out, and `find` answers
  // nothing for its key instead of throwing.
  plantRecord(key64('c'), {{"version", 2}, {"id", "player-2"}});
  ASSERT_EQ(host.records().size(), 1u);
  EXPECT_EQ(host.find(key64('c')), std::nullopt);

  // A name of this store whose middle is not a key.
  DesktopPermissionFiles::write("{}", name(host, std::string(63, 'd') + ".json"), root);
  // The planted name has 63 digits where a key has 64. Unlike a record of another version, it
  // makes the listing fail as a whole.
  EXPECT_EQ(failureOf([&] { host.records(); }), "invalid_request");
}

TEST_F(LocalStoreFiles, ARecordMustMatchItsFileNameAndTheStoreRole) {
  struct Case {
    const char* name;
    Json changes;
  };
  // Both contents are valid records by themselves; what is wrong is where they lie. The first
  // names key 'c' in the file of key 'b', and the second is a player's record in a host store's
  // file.
  const Case cases[] = {
      {"another key inside", {{"key", key64('c')}}},
      {"another local role", {{"localRole", "player"}, {"peerRole", "host"}}},
  };
  for (const auto& c : cases) {
    Json object = test::recordObject();
    object["epoch"] = host.epoch();
    object.update(c.changes);
    DesktopPermissionFiles::write(object.dump(), name(host, key64('b') + ".json"), root);
    EXPECT_EQ(failureOf([&] { host.find(key64('b')); }), "invalid_request") << c.name;
    EXPECT_EQ(failureOf([&] { host.records(); }), "invalid_request") << c.name;
  }
}

TEST_F(LocalStoreFiles, AnInterruptedWriteHidesThePeerFromFindButNotFromListings) {
  const ZYLLocalRecord record = stored();
  EXPECT_EQ(test::modeOf(root), 0700u);
  EXPECT_EQ(test::modeOf(root / name(host, key64('b') + ".json")), 0600u);
  // What a crash between the marker and the rename leaves behind.
  DesktopPermissionFiles::write(test::hex32('9'), name(host, key64('b') + ".mutating"), root);
  EXPECT_EQ(host.find(key64('b')), std::nullopt);
  // The mask 0 asks for no input at all, so the false answer comes from the marker and not from a
  // missing grant.
  EXPECT_FALSE(host.current(record, 0));
  // The record file itself was not touched, so the listing still returns the old record.
  EXPECT_EQ(host.records(), std::vector<ZYLLocalRecord>{record});

  // The next completed write of that peer removes the marker.
  const ZYLLocalRecord changed = host.policy(record, false, 1, false);
  // `policy` took the record although `find` was hiding it; this is how a peer gets out of the
  // interrupted state.
  EXPECT_EQ(host.find(key64('b')), changed);
  EXPECT_FALSE(fs::exists(root / name(host, key64('b') + ".mutating")));
}

TEST_F(LocalStoreFiles, AFailedWriteLeavesItsMarker) {
  const ZYLLocalRecord record = stored();
  // A lease others could read stops the write between marker and persist.
  plantLease("open", record.keyed());
  ::chmod((root / "lease-open").c_str(), 0644);
  // The lease's mode of 0644 is what makes the write fail. By then the marker is already in place,
  // and the record file has not been replaced yet.
  EXPECT_EQ(failureOf([&] { host.policy(record, false, 1, false); }), "invalid_request");
  const std::string marker = test::contents(root / name(host, key64('b') + ".mutating"));
  EXPECT_EQ(marker.size(), 32u);
  EXPECT_NE(marker, record.revision);  // the revision being written
  EXPECT_EQ(host.find(key64('b')), std::nullopt);
  // The listing still shows the record as it was, which proves that the failure came before the
  // record file changed.
  EXPECT_EQ(host.records(), std::vector<ZYLLocalRecord>{record});
}

TEST_F(LocalStoreFiles, ObserversRunBeforeTheRecordFileChanges) {
  const ZYLLocalRecord record = stored();
  const fs::path file = root / name(host, key64('b') + ".json");
  const std::string before = test::contents(file);
  std::vector<platform::UserInfo> seen;
  std::string readDuring;
  const auto token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLLocalStore::willChange), [&](const std::string&, const platform::UserInfo& info) {
        seen.push_back(info);
        // Reading the file inside the callback captures what is on disk at the moment of the
        // announcement. The comparison with `before` then shows that observers run while the old
        // record still stands.
        readDuring = test::contents(file);
      });
  const ZYLLocalRecord changed = host.policy(record, false, 1, false);
  ASSERT_EQ(seen.size(), 1u);
  // "key" is the peer's key, while "identityKey" is the key of the store that is writing.
  EXPECT_EQ(seen[0], (platform::UserInfo{{"key", key64('b')}, {"role", "host"}, {"identityKey", key64('a')}}));
  EXPECT_EQ(readDuring, before);
  EXPECT_EQ(ZYLLocalRecord::parse(platform::parseJson(test::contents(file))), changed);
}

TEST_F(LocalStoreFiles, AHostWriteWithdrawsLeasesOfThatRecordOnly) {
  const ZYLLocalRecord record = stored();
  plantLease("same", record.keyed());
  // Starting from the matching reference and altering one field at a time shows that epoch and key
  // must both agree before a lease is withdrawn.
  Json otherEpoch = record.keyed();
  otherEpoch["epoch"] = "older";
  plantLease("other-epoch", otherEpoch);
  Json otherKey = record.keyed();
  otherKey["key"] = key64('c');
  plantLease("other-key", otherKey);
  plantLease("no-record", nullptr);
  // A lease that cannot be parsed must neither be deleted nor stop the host's write, unlike one
  // with the wrong mode.
  DesktopPermissionFiles::write("not json", "lease-garbled", root);

  // A player store writing a record with the same key and epoch leaves them all.
  const std::string playerEpoch = player.epoch();
  // This lease agrees in key and epoch with the record the player store is about to accept. Its
  // survival therefore shows that a player store's write withdraws no leases.
  Json sameOnPlayer = record.keyed();
  sameOnPlayer["epoch"] = playerEpoch;
  plantLease("player-epoch", sameOnPlayer);
  Json hostRecord = test::recordObject();
  hostRecord.update({{"id", "host-1"}, {"key", key64('b')}, {"peerRole", "host"}, {"localRole", "player"},
                     {"epoch", playerEpoch}});
  player.accept(ZYLLocalRecord::parse(hostRecord), "");
  EXPECT_TRUE(fs::exists(root / "lease-player-epoch"));

  // Of the leases planted above, just "same" carries both the key and the epoch of the record
  // being changed.
  host.policy(record, false, 1, false);
  EXPECT_FALSE(fs::exists(root / "lease-same"));
  for (const char* kept : {"lease-other-epoch", "lease-other-key", "lease-no-record", "lease-garbled",
                           "lease-player-epoch"})
    EXPECT_TRUE(fs::exists(root / kept)) << kept;
}

// Runs `step` in a child that an alarm ends after 5 s: "refused" when it
// threw, "done" when it returned, "hung" when the alarm ended it.
std::string refusedInAChild(const std::function<void()>& step) {
  // Opening a FIFO for reading normally blocks until a writer appears. The step runs in a child
  // process so that such a wait ends with the child and does not stall the whole test program.
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::alarm(5);
    // The exit code starts at 1, so a step that returns normally is reported as "done"; a throw
    // turns it to 0, which the parent reads as "refused". Leaving through `_exit` skips the exit
    // handlers and stream buffers copied from the parent.
    int code = 1;
    try {
      step();
    } catch (...) {
      code = 0;
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "lost";
  if (WIFSIGNALED(status)) return "hung";
  return WEXITSTATUS(status) == 0 ? "refused" : "done";
}

TEST_F(LocalStoreFiles, AFifoInAStoreFilesPlaceIsRefusedNotWaitedOn) {
  const ZYLLocalRecord record = stored();
  const struct {
    const char* name;
    std::string file;
    std::function<void()> step;
  } cases[] = {
      {"record", name(host, record.key + ".json"), [&] { host.find(record.key); }},
      {"listing", name(host, record.key + ".json"), [&] { host.records(); }},
      {"lease", "lease-planted", [&] { host.policy(record, false, 1, false); }},
      {"epoch", name(host, "epoch"), [&] { host.epoch(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root / c.file;
    const fs::path kept = folder.path() / "kept";
    // An existing file is moved aside, outside the store's folder, and put back after the round,
    // because later cases need the stored record and epoch again. The lease has no original, so
    // nothing is moved for it.
    if (fs::exists(file)) fs::rename(file, kept);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(refusedInAChild(c.step), "refused");
    fs::remove(file);
    if (fs::exists(kept)) fs::rename(kept, file);
  }
}

TEST_F(LocalStoreFiles, TheStoreLockHoldsOffAnotherProcess) {
  const ZYLLocalRecord first = test::record({{"epoch", host.epoch()}});
  const fs::path release = folder.path() / "release";
  test::ChildProcess peer(ZYL_LOCAL_STORE_PEER, {root.string(), host.id(), host.key(), "host", "hold",
                                                 release.string(), "accept", first.json().dump(), ""});
  // Waiting for "held" makes sure the peer owns the lock before the second commit starts;
  // otherwise the commit could run first and be refused.
  ASSERT_EQ(peer.readLine(10s), "held");

  // The second commit expects the first one's binding: it can only pass
  // once the peer's write is complete.
  ZYLLocalRecord second = first;
  second.revision = test::hex32('4');
  second.inputDevices = 1;
  // Before the peer's write the store holds nothing for this player, so its binding is "" and this
  // expected value would not match. The commit succeeds only if it reads the store after it has
  // obtained the lock.
  auto committing = std::async(std::launch::async, [&] { return host.accept(second, key64('b') + first.revision); });
  // A future still pending after 300 ms shows that the commit is waiting; a refusal would have
  // made it ready at once.
  EXPECT_EQ(committing.wait_for(300ms), std::future_status::timeout);

  // Writing this file lets the peer go on to its accept and give up the lock.
  std::ofstream(release).put('\n');
  EXPECT_EQ(peer.readLine(10s), "ok " + first.revision);
  EXPECT_EQ(committing.get(), second);
  EXPECT_EQ(peer.wait(10s), 0);
  EXPECT_EQ(host.find(key64('b')), second);
}

}  // namespace
}  // namespace zyl::host
