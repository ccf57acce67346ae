// Desktop leases: the record's file, the checks before publishing, and the
// worker's admission against the stored pairing, the display and the file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using smart::DesktopMediaProfile;

// Catches every std::exception, so a failure from the file system or a callback is also returned
// as text. Without an exception the result is "".
std::string failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// Reads the bytes unchanged. A file that cannot be opened gives "", not an error.
std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The host's record about player-1 (key 'b') in the given epoch.
ZYLLocalRecord pairing(const std::string& epoch) {
  // The pairing is granted flags 3 out of the available 7, so the granted bits are a subset of
  // those on offer.
  const Json three = ZYLLocalInputFlags::json(3);
  const Json seven = ZYLLocalInputFlags::json(7);
  return ZYLLocalRecord::parse(Json{{"version", 3},
                                    {"id", "player-1"},
                                    {"key", std::string(64, 'b')},
                                    {"name", "Ruang tamu"},
                                    {"address", "10.0.0.7"},
                                    {"platform", "linux"},
                                    {"peerRole", "player"},
                                    {"localRole", "host"},
                                    {"pairId", std::string(32, '1')},
                                    {"revision", std::string(32, '2')},
                                    {"inputDevices", three},
                                    {"autoJoin", false},
                                    {"revoked", false},
                                    {"remoteRevision", ""},
                                    {"availableInputs", seven},
                                    {"epoch", epoch}});
}

// Members are initialised in the order they are declared, and the later ones use the earlier: the
// folder needs the temporary directory, the environment the folder and the displays, and the store
// the folder. Keep that order when adding members.
class DesktopEngineAuthorizationTest : public testing::Test {
 protected:
  DesktopEngineAuthorizationTest() {
    // Runs once all members exist. The pairing is built with the store's own epoch, and the record
    // then carries the pairing as the store returned it, so the approved and the stored copy start
    // out equal.
    stored = store.accept(pairing(store.epoch()), store.binding("player-1"));
    record.localRecord = stored;
  }

  // Uses the address and key from pairing(), so a refusal is never caused by the peer, only by the
  // lease, the stored pairing or the display.
  bool admitted(bool checkDisplay = true) const { return record.valid("10.0.0.7", std::string(64, 'b'), checkDisplay, environment); }
  fs::path lease() const { return folder / record.leaseName(); }

  test::TempFolder temporary;
  fs::path folder = temporary.path() / "ZYL Stream Host" / "Desktop";
  std::shared_ptr<platform::FakeDisplayService> displays = lease_test::displays();
  DesktopLeaseEnvironment environment = lease_test::environment(folder, displays);
  // Shares the folder with the leases, which lets a policy change in the store withdraw a lease
  // file.
  ZYLLocalStore store{"host-1", std::string(64, 'a'), "host", folder};
  ZYLLocalRecord stored;
  DesktopEngineAuthorization record = lease_test::record();
};

TEST_F(DesktopEngineAuthorizationTest, LeaseFileIsTheCompactSortedRecord) {
  record.media = DesktopMediaProfile(1920, 1080, 60, 20, "normal", "hevc");
  record.publish(environment);
  const std::string bytes = contents(lease());
  // The members come in alphabetical order, so address, audio and fingerprint open the file.
  EXPECT_TRUE(bytes.starts_with(R"({"address":"10.0.0.7","audio":true,"fingerprint":")")) << bytes;
  EXPECT_NE(bytes.find(R"("media":{"bitrateMbps":20,"codec":"hevc","fps":60,"fpsMode":"normal","height":1080,"width":1920})"),
            std::string::npos);
  // This token is larger than the greatest signed 64-bit value, 9,223,372,036,854,775,807, and
  // needs more digits than a double holds exactly. It must stay an unsigned 64-bit integer all the
  // way.
  EXPECT_NE(bytes.find(R"("token":18364758544493064720})"), std::string::npos);
  // The patterns look for a space next to JSON punctuation, because a value such as "Ruang tamu"
  // may contain a space of its own.
  for (const char* spaced : {"\": ", ", \"", "\n"}) EXPECT_EQ(bytes.find(spaced), std::string::npos) << "no added white space";
  EXPECT_EQ(DesktopEngineAuthorization::fromJson(platform::parseJson(bytes)), record);

  struct stat info{};
  ASSERT_EQ(::stat(lease().c_str(), &info), 0);
  // The mask strips the file type bits; what is left must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Without pairing and media, those members are left out.
  auto bare = lease_test::record();
  const auto json = bare.json();
  EXPECT_FALSE(json.contains("localRecord"));
  EXPECT_FALSE(json.contains("media"));
  // The nine members that are always present; the two optional ones are absent, not null.
  EXPECT_EQ(json.size(), 9u);
  EXPECT_EQ(DesktopEngineAuthorization::fromJson(json), bare);
}

TEST_F(DesktopEngineAuthorizationTest, PublishRefusesBadRecordsAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(DesktopEngineAuthorization&)> change;
  };
  const Case cases[] = {
      {"upper-case fingerprint", [](auto& r) { r.fingerprint = std::string(63, 'b') + "B"; }},
      {"63-digit fingerprint", [](auto& r) { r.fingerprint = std::string(63, 'b'); }},
      {"65-digit fingerprint", [](auto& r) { r.fingerprint = std::string(65, 'b'); }},
      {"token 0", [](auto& r) { r.token = 0; }},
      {"33-byte generation", [](auto& r) { r.generation = std::string(33, 'd'); }},
      {"32-byte generation not hex", [](auto& r) { r.generation = std::string(31, 'd') + "g"; }},
      {"session not hex", [](auto& r) { r.session = std::string(31, 'c') + "C"; }},
      {"rotation 45", [](auto& r) { r.geometry.rotation = 45; }},
      {"dpi 30", [](auto& r) { r.geometry.dpi = 30; }},
  };
  // Each case spoils one field of a copy of the good record. The fingerprint is tried one digit
  // short and one digit long, and the generation once with the wrong length and once with a wrong
  // digit, so neither check can stand in for the other.
  for (const auto& c : cases) {
    auto changed = record;
    c.change(changed);
    EXPECT_EQ(failureOf([&] { changed.publish(environment); }), "invalid_request") << c.name;
    // A refusal must come before anything is written, so not even a partial lease may exist.
    EXPECT_FALSE(fs::exists(folder / changed.leaseName())) << c.name;
  }
  // The generation is checked outside publish() as well: fence() throws for a bad one, while
  // valid() only answers false.
  for (const auto& generation : {std::string(33, 'd'), std::string(31, 'd') + "g"}) {
    auto changed = record;
    changed.generation = generation;
    EXPECT_EQ(failureOf([&] { changed.fence(environment); }), "invalid_request");
    EXPECT_FALSE(changed.valid("10.0.0.7", std::string(64, 'b'), false, environment));
  }
}

// The rate must fit both the display and the overall limit of 120: 120 fps is refused at 60 Hz,
// and 144 fps is refused even at 144 Hz. The "uncapped" mode and "av1" fail at a size and rate
// that pass with "normal" and "hevc".
TEST_F(DesktopEngineAuthorizationTest, MediaMustFitTheDisplaysRefreshRate) {
  struct Case {
    double refresh;
    DesktopMediaProfile media;
    bool published;
  };
  const Case cases[] = {
      {60, DesktopMediaProfile(1920, 1080, 120, 20, "normal", "hevc"), false},
      {60, DesktopMediaProfile(1920, 1080, 60, 20, "normal", "h264"), true},
      {120, DesktopMediaProfile(1920, 1080, 120, 20, "normal", "hevc"), true},
      {120, DesktopMediaProfile(1920, 1080, 120, 20, "uncapped", "hevc"), false},
      {120, DesktopMediaProfile(1920, 1080, 120, 20, "normal", "av1"), false},
      {144, DesktopMediaProfile(1920, 1080, 144, 20, "normal", "hevc"), false},
      {60, DesktopMediaProfile(3840, 2160, 60, 20, "normal", "hevc"), false},  // larger than the display
  };
  for (const auto& c : cases) {
    // The environment holds this same service, so the new refresh rate counts from the next call
    // on.
    displays->set({lease_test::display(c.refresh)});
    auto changed = record;
    changed.media = c.media;
    // Clears the lease of the round before, so that the existence check below speaks for this
    // round only. Removing a file that is not there is no error.
    fs::remove(lease());
    EXPECT_EQ(failureOf([&] { changed.publish(environment); }).empty(), c.published) << c.media.summary() << " " << c.refresh;
    EXPECT_EQ(fs::exists(lease()), c.published);
    // displayCurrent() must reach the same verdict as publish(), also for a record that was never
    // published.
    EXPECT_EQ(changed.displayCurrent(environment), c.published);
  }
}

TEST_F(DesktopEngineAuthorizationTest, AdmitsOnlyTheApprovedPeerWhileItsLeaseStands) {
  record.publish(environment);
  EXPECT_TRUE(admitted());
  // One of the two peer values is wrong at a time, so each must be compared by itself.
  EXPECT_FALSE(record.valid("10.0.0.8", std::string(64, 'b'), true, environment));
  EXPECT_FALSE(record.valid("10.0.0.7", std::string(64, 'c'), true, environment));

  struct Case {
    const char* name;
    std::function<void(DesktopEngineAuthorization&)> change;
  };
  const Case cases[] = {
      {"token 0", [](auto& r) { r.token = 0; }},
      {"no pairing", [](auto& r) { r.localRecord.reset(); }},
      {"pairing of another device", [](auto& r) { r.localRecord->id = "player-2"; }},
      {"pairing held by a player", [](auto& r) { r.localRecord->localRole = "player"; }},
      {"another host", [](auto& r) { r.hostID = "host-2"; }},
      {"other audio than the file", [](auto& r) { r.audio = false; }},
  };
  for (const auto& c : cases) {
    // The changed copy is not published, so the lease file keeps the original record, and the
    // audio case is refused for that difference. The display check is off here and cannot be the
    // cause.
    auto changed = record;
    c.change(changed);
    EXPECT_FALSE(changed.valid("10.0.0.7", std::string(64, 'b'), false, environment)) << c.name;
  }

  auto unknownHost = environment;
  // An identity that cannot be read means no admission: valid() has to answer false and keep the
  // exception to itself.
  unknownHost.hostKey = []() -> std::string { throw std::runtime_error("no identity"); };
  EXPECT_FALSE(record.valid("10.0.0.7", std::string(64, 'b'), false, unknownHost));

  // Fencing withdraws the lease file, which alone ends admission although pairing, peer and
  // display are unchanged.
  record.fence(environment);
  EXPECT_FALSE(admitted());
  EXPECT_NO_THROW(record.fence(environment));  // already gone
}

TEST_F(DesktopEngineAuthorizationTest, OnlyAnAutoJoinChangeKeepsThePairingValid) {
  record.publish(environment);
  // The grant stays at 3 and only auto-join goes from false to true, so the approved copy in the
  // record still counts as the same pairing.
  stored = store.policy(stored, true, 3, false);
  EXPECT_TRUE(admitted());

  // Another grant: the store withdraws the lease; published again, the
  // stored pairing still differs from the approved one.
  stored = store.policy(stored, true, 1, false);
  EXPECT_FALSE(admitted());
  // Publishing again removes the missing file as a reason, so the next refusal comes from the
  // pairing alone.
  record.publish(environment);
  EXPECT_FALSE(admitted());

  auto current = record;
  // With the pairing now stored taken as the approved one, the same lease is admitted. That shows
  // the refusal above came from the mismatch and not from the smaller grant.
  current.localRecord = stored;
  current.publish(environment);
  EXPECT_TRUE(current.valid("10.0.0.7", std::string(64, 'b'), true, environment));
  store.policy(stored, true, 1, true);
  // The policy call has changed the stored pairing once more, so the lease is written again to
  // make the pairing, not a missing file, decide.
  current.publish(environment);
  EXPECT_FALSE(current.valid("10.0.0.7", std::string(64, 'b'), true, environment));
}

TEST_F(DesktopEngineAuthorizationTest, DisplayChangesEndAdmissionOnlyWhenChecked) {
  record.publish(environment);
  EXPECT_TRUE(record.displayCurrent(environment));
  auto moved = lease_test::display();
  // Only the position changes; the display keeps its id, size and rate. The geometry in the record
  // is then out of date, which is enough to end admission.
  moved.bounds.x = 1920;
  displays->set({moved});
  EXPECT_FALSE(record.displayCurrent(environment));
  EXPECT_FALSE(admitted(true));
  EXPECT_TRUE(admitted(false));

  // With no display at all, reading the geometry fails. displayCurrent() must turn that into
  // false, and a caller that skips the display check must not notice.
  displays->set({});
  EXPECT_FALSE(record.displayCurrent(environment));
  EXPECT_TRUE(admitted(false));
}

TEST_F(DesktopEngineAuthorizationTest, LeaseFilesThatDoNotDecodeOrCannotBeTrusted) {
  record.publish(environment);
  const std::string good = contents(lease());
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // Each change starts from the good bytes and is written through DesktopPermissionFiles, the same
  // way for every case, so the content is what causes the refusal.
  const auto rewrite = [&](const std::function<void(Json&)>& change) {
    Json document = platform::parseJson(good);
    change(document);
    DesktopPermissionFiles::write(platform::writeJsonSorted(document), record.leaseName(), folder);
  };
  const Case cases[] = {
      {"no token", [&] { rewrite([](Json& d) { d.erase("token"); }); }},
      {"token as text", [&] { rewrite([](Json& d) { d["token"] = "1"; }); }},
      {"other audio", [&] { rewrite([](Json& d) { d["audio"] = false; }); }},
      {"geometry member missing", [&] { rewrite([](Json& d) { d["geometry"].erase("dpi"); }); }},
      {"not JSON", [&] { DesktopPermissionFiles::write("{", record.leaseName(), folder); }},
      {"mode 0640", [&] { ::chmod(lease().c_str(), 0640); }},
      {"a link to a good lease",
       [&] {
         // The target holds a good lease written in the regular way, so only the link itself can
         // be the reason for refusing.
         DesktopPermissionFiles::write(good, "elsewhere", folder);
         fs::remove(lease());
         fs::create_symlink(folder / "elsewhere", lease());
       }},
      {"16,385 bytes", [&] { std::ofstream(lease()) << std::string(16'385, ' '); }},
      {"owned by nobody", [&] {
         // Only root can give a file to another user. Without root the file is removed instead, so
         // the case then covers a missing lease.
         if (::geteuid() == 0) (void)::chown(lease().c_str(), 65534, 65534);
         else fs::remove(lease());
       }},
  };
  for (const auto& c : cases) {
    // Removing first drops a link, a changed mode or a foreign owner left by the previous case.
    // The assertion then proves that the lease is good before it is spoiled.
    fs::remove(lease());
    record.publish(environment);
    ASSERT_TRUE(admitted()) << c.name;
    c.arrange();
    EXPECT_FALSE(admitted()) << c.name;
  }
  // Members it does not know are ignored.
  fs::remove(lease());
  record.publish(environment);
  // The comparison is made on the decoded record and not on the bytes, so an extra member does not
  // count as a difference.
  rewrite([](Json& d) { d["later"] = 1; });
  EXPECT_TRUE(admitted());
}

TEST_F(DesktopEngineAuthorizationTest, AFolderOthersCouldTouchFailsEveryOperation) {
  // Published while the folder is still private, so a good lease exists and only the folder's mode
  // can cause the failures below.
  record.publish(environment);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(failureOf([&] { record.publish(environment); }), "invalid_request");
  EXPECT_EQ(failureOf([&] { record.fence(environment); }), "invalid_request");
  EXPECT_FALSE(admitted(false));
  // The refused fence() must not have removed the lease on its way.
  EXPECT_TRUE(fs::exists(lease()));
  struct stat info{};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u) << "nothing is repaired";
}

// The child rewrites the lease while this process reads it in a loop. A torn or missing file would
// show as an empty read, a parse error or a record equal to neither version.
TEST(DesktopLeaseFile, AReaderSeesWholeFilesWhileAnotherProcessRewritesIt) {
  test::TempFolder temporary;
  const fs::path folder = temporary.path() / "Desktop";
  const auto first = lease_test::record(true);
  const auto second = lease_test::record(false);
  // Published before the child starts, so the very first read already finds a file.
  first.publish(lease_test::environment(folder, lease_test::displays()));

  test::ChildProcess writer(ZYL_DESKTOP_LEASE_WRITER, {folder.string(), "400"});
  int reads = 0;
  int seenSecond = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto bytes = DesktopPermissionFiles::read(first.leaseName(), folder);
    ASSERT_TRUE(bytes);
    const auto read = DesktopEngineAuthorization::fromJson(platform::parseJson(*bytes));
    ASSERT_TRUE(read == first || read == second);
    ++reads;
    seenSecond += read == second ? 1 : 0;
    // Leaves early once more than 200 reads are done and at least one met the second record. The
    // deadline only bounds a child that makes no progress.
    if (reads > 200 && seenSecond > 0) break;
  }
  // Waiting for the child to finish matters for the count below: a writer still at work could have
  // a temporary file in the folder.
  EXPECT_EQ(writer.readLine(std::chrono::seconds(60)), "done");
  EXPECT_EQ(writer.wait(std::chrono::seconds(10)), 0);
  // Proves that the reads really overlapped the rewriting; otherwise all of them might have seen
  // only the first record.
  EXPECT_GT(seenSecond, 0);
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace zyl::host
