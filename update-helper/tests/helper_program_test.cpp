// The helper program run as a real process, as "nobody" in a cache folder
// of its own, against the loopback HTTPS feed server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_authority.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/tests/support/feed_server.hpp"
#include "update-helper/tests/support/helper_process.hpp"
#include "update-helper/tests/support/package_fixtures.hpp"
#include "update-helper/tools/package_builder.hpp"

namespace zyl::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HelperResult;
using test::PackageVariant;

constexpr const char* kPackageName = "ZYL-Stream-Linux-1.4.0-amd64.deb";

// A file that cannot be opened reads as an empty string, so comparing the result with text that is
// not empty also proves that the file exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and a process
// started afterwards sees all the bytes.
void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Looks at a link itself, not at its target. A missing path gives 0, which fails a comparison with
// 0600 or 0700 instead of stopping the test.
mode_t modeOf(const fs::path& path) {
  struct stat attributes {};
  return ::lstat(path.c_str(), &attributes) == 0 ? attributes.st_mode & 07777 : 0;
}

// Everything below `folder`, relative, for "nothing was created".
std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(entry.path().lexically_relative(folder));
  return names;
}

// The lines stand in byte order of their keys, as encode writes them, because the tests compare
// whole files: "status" before "version" here, "error" before "status" in failure().
std::string status(const std::string& status, const std::string& version) {
  return "status\t" + status + "\nversion\t" + version + "\n";
}

std::string failure(const std::string& word) { return "error\t" + word + "\nstatus\terror\n"; }

// Gives each test its own folder, authority, feed server and an empty "updates" folder. cache_ is
// only a path at first: either the helper creates the folder or prepareCache does, and several
// tests rely on it being absent to show that a refused run created nothing.
class HelperProgram : public ::testing::Test {
 protected:
  HelperProgram() : authority_("update helper test authority"), server_(authority_) {
    // "nobody" passes through the test's folder to the parts it owns.
    fs::permissions(folder_.path(), fs::perms(0711));
    const auto authorityFile = folder_.path() / "authority.pem";
    authority_.writePem(authorityFile);
    fs::permissions(authorityFile, fs::perms(0644));
    updates_ = folder_.path() / "updates";
    fs::create_directory(updates_);
    own(updates_);
    cache_ = updates_ / "linux-amd64";
    environment_ = {{"ZYL_UPDATE_TEST_ORIGIN", server_.origin()},
                    {"ZYL_UPDATE_TEST_CA_FILE", authorityFile.string()}};
  }

  // Hands a file the test made to the user the helper runs as.
  static void own(const fs::path& path) {
    // Only root may give files away. Without root the files stay with the test's own user, and the
    // checks that need two users are skipped. The ASSERT below returns from own() only, so the
    // calling test goes on after a failure.
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(path.c_str(), test::nobodyUser(), test::nobodyGroup()), 0) << path;
  }

  // A cache folder as an earlier run left it, with `files` in it.
  void prepareCache(const std::map<std::string, std::string>& files = {}) {
    // Can be called again in a loop: named files are overwritten and other files in the cache stay
    // as they were.
    fs::create_directories(cache_);
    fs::permissions(cache_, fs::perms(0700));
    own(cache_);
    for (const auto& [name, text] : files) {
      put(cache_ / name, text);
      own(cache_ / name);
    }
  }

  // The five arguments of check and download. The default installed version, 1.3.9, is just below
  // the published 1.4.0, so a test that does not name a version sees an update.
  std::vector<std::string> words(const std::string& command, const std::string& installed = "1.3.9") const {
    return {command, "linux", "amd64", installed, cache_.string()};
  }

  HelperResult run(const std::vector<std::string>& words, test::RunAs runAs = test::RunAs::unprivileged) {
    return test::runHelper(ZYL_UPDATE_HELPER_TEST, words, environment_, runAs);
  }

  HelperResult run(const std::string& command, const std::string& installed = "1.3.9") {
    return run(words(command, installed));
  }

  // Serves the package of `variant` and a feed of version 1.4.0 that
  // describes it (changed by `alter`); returns the feed's text.
  std::string publish(PackageVariant variant, const std::function<void(Fields&)>& alter = {}) {
    // The order matters: the digest and size are taken from the package just written, and `alter`
    // runs after that, so it can make the feed disagree with the package. The work folder is
    // removed so that each call builds from nothing. A second call replaces the package and the
    // feed on the server.
    const auto package = server_.root() / "downloads" / kPackageName;
    fs::create_directories(package.parent_path());
    test::writeFixturePackage(folder_.path() / "work", variant, package);
    fs::remove_all(folder_.path() / "work");
    Fields feed{{"schema", "1"},
                {"platform", "linux"},
                {"architecture", "amd64"},
                {"version", test::kFixtureVersion},
                {"url", server_.origin() + "/downloads/" + kPackageName},
                {"sha256", digest(package)},
                {"bytes", std::to_string(fs::file_size(package))}};
    if (alter) alter(feed);
    const auto text = encode(feed);
    put(server_.root() / "updates/linux-amd64.tsv", text);
    return text;
  }

  std::string cached(const std::string& name) const { return contents(cache_ / name); }
  // Does not follow links, so a link that leads nowhere still counts as present.
  bool inCache(const std::string& name) const { return fs::exists(fs::symlink_status(cache_ / name)); }

  zyl::test::TempFolder folder_;
  zyl::test::TestAuthority authority_;
  test::FeedServer server_;
  fs::path updates_;
  fs::path cache_;
  std::map<std::string, std::string> environment_;
};

void expectSuccess(const HelperResult& result) {
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
}

// A failed run exits with 1 and prints one word on standard error; exit status 2, with no output
// at all, is kept for command lines the helper does not accept.
void expectFailure(const HelperResult& result, const std::string& word) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, word + "\n");
}

// --- The command line -------------------------------------------------

TEST_F(HelperProgram, AnotherWordCountEndsAtOnceWithoutATrace) {
  // words() gives five arguments: dropping one leaves four, and adding four makes nine. The
  // message below also counts the program's name, so it shows 5 and 10.
  auto five = words("check");
  five.pop_back();
  auto nine = words("check");
  nine.insert(nine.end(), {"1", "/b", "x", "y"});
  for (const auto& line : {five, nine}) {
    const auto result = run(line);
    EXPECT_EQ(result.status, 2) << line.size() + 1 << " words";
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
  }
  // Neither the cache folder nor a lock file may appear, unlike in the next test, where the number
  // of words is one the helper goes on with.
  EXPECT_TRUE(fs::is_empty(updates_));
}

TEST_F(HelperProgram, AnUnknownCommandOrWordCountTakesTheLockButWritesNothing) {
  // Five arguments and two more make seven, or eight words with the program's name. That count
  // gets past the first check but does not fit "check" or "download".
  auto eight = [&](const std::string& command) {
    auto line = words(command);
    line.insert(line.end(), {"4242", "/opt/zyl-stream"});
    return line;
  };
  // No cache exists yet, so this run also shows that the helper makes the folder and the lock file
  // itself, with these modes, before it turns the command down.
  auto result = run(eight("check"));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output + result.errors, "");
  EXPECT_EQ(modeOf(cache_), 0700u);
  EXPECT_EQ(modeOf(cache_ / "process.lock"), 0600u);
  EXPECT_FALSE(inCache("state.tsv"));

  // With a state already recorded, a refused command must leave that text untouched and not
  // replace it with an error.
  const auto earlier = status("available", "1.4.0");
  prepareCache({{"state.tsv", earlier}});
  for (const auto& line : {eight("download"), words("apply"), words("status")}) {
    result = run(line);
    EXPECT_EQ(result.status, 2) << line[0];
    EXPECT_EQ(result.output + result.errors, "") << line[0];
    EXPECT_EQ(cached("state.tsv"), earlier) << line[0];
  }
}

TEST_F(HelperProgram, RefusesToRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const auto earlier = status("ready", "1.4.0");
  prepareCache({{"state.tsv", earlier}});
  // RunAs::self keeps the test's own user, here root. The refusal comes before the lock is taken,
  // so no process.lock appears, and the earlier state is not overwritten.
  expectFailure(run(words("check"), test::RunAs::self), "authorization");
  EXPECT_EQ(cached("state.tsv"), earlier);
  EXPECT_FALSE(inCache("process.lock"));
}

// Each path differs from the accepted form, an absolute .../updates/linux-amd64 that is a real
// folder, in one respect. All must fail with the same word and create nothing, neither behind the
// link nor under the misnamed parent.
TEST_F(HelperProgram, RefusesACacheFolderOfAnotherShape) {
  const auto elsewhere = folder_.path() / "elsewhere";
  fs::create_directory(elsewhere);
  own(elsewhere);
  fs::create_directories(folder_.path() / "link/updates");
  own(folder_.path() / "link/updates");
  fs::create_directory_symlink(elsewhere, folder_.path() / "link/updates/linux-amd64");
  const struct {
    const char* what;
    std::string cache;
  } cases[] = {
      {"parent not named updates", (folder_.path() / "update/linux-amd64").string()},
      {"another pair's name", (updates_ / "linux-x64").string()},
      {"a trailing slash", cache_.string() + "/"},
      {"a relative path", "updates/linux-amd64"},
      {"a link to a folder", (folder_.path() / "link/updates/linux-amd64").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectFailure(run({"check", "linux", "amd64", "1.3.9", c.cache}), "cache_path");
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(fs::is_empty(updates_));
  EXPECT_FALSE(fs::exists(folder_.path() / "update"));
}

// A folder above the cache that another user owns, or that every user may
// write in, could lead the cache elsewhere: the helper does not use it.
TEST_F(HelperProgram, RefusesACacheOthersCouldLeadElsewhere) {
  const struct {
    const char* what;
    std::function<void(const fs::path& updates)> plant;
    bool needsRoot;
  } cases[] = {
      {"the folder above open to all", [](const fs::path& updates) { fs::permissions(updates, fs::perms::all); },
       false},
      {"the folder above another user's",
       [](const fs::path& updates) { ASSERT_EQ(::lchown(updates.c_str(), test::nobodyUser() - 1, -1), 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    const auto earlier = status("ready", "1.4.0");
    // The cache itself is put in order first and the folder above it is spoiled afterwards, so
    // only that folder can cause the refusal.
    prepareCache({{"state.tsv", earlier}});
    c.plant(updates_);
    expectFailure(run("check"), "cache_permissions");
    EXPECT_EQ(cached("state.tsv"), earlier);
    EXPECT_FALSE(inCache("process.lock"));
    // Brings back an owned "updates" folder with mode 0755 and no cache, so the next case does not
    // inherit this one's damage.
    fs::remove_all(cache_);
    fs::permissions(updates_, fs::perms(0755));
    own(updates_);
  }
}

TEST_F(HelperProgram, WorksOnlyOnThisSystemsPair) {
  const struct {
    const char* platform;
    const char* architecture;
  } cases[] = {{"macos", "arm64"}, {"windows", "x64"}, {"linux", "x64"}, {"linux", "arm64"}};
  for (const auto& c : cases) {
    // The folder's name matches the pair on the command line, so the path has the right shape and
    // the failure must come from the pair itself.
    const auto cache = updates_ / (std::string(c.platform) + "-" + c.architecture);
    SCOPED_TRACE(cache.filename().string());
    expectFailure(run({"check", c.platform, c.architecture, "1.3.9", cache.string()}), "metadata_platform");
  }
  EXPECT_TRUE(fs::is_empty(updates_));
}

TEST_F(HelperProgram, ChecksTheInstalledVersionBeforeAnyFolderExists) {
  const struct {
    const char* installed;
    const char* word;
  } cases[] = {{"1.2", "metadata_version"}, {"1.2.3.4", "metadata_version"}, {"1..2", "metadata_number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    expectFailure(run("check", c.installed), c.word);
  }
  EXPECT_TRUE(fs::is_empty(updates_));
}

// --- check ------------------------------------------------------------

TEST_F(HelperProgram, CheckFindsANewerReleaseAvailable) {
  // A successful check leaves the feed's exact bytes under two names, feed.download and feed.tsv,
  // and a state that names the feed's version. No file ending in .tmp may remain.
  const auto feed = publish(PackageVariant::good);
  expectSuccess(run("check"));
  EXPECT_EQ(cached("state.tsv"), status("available", "1.4.0"));
  EXPECT_EQ(cached("feed.tsv"), feed);
  EXPECT_EQ(cached("feed.download"), feed);
  for (const auto* name : {"state.tsv", "feed.tsv", "feed.download", "process.lock"})
    EXPECT_EQ(modeOf(cache_ / name), 0600u) << name;
  EXPECT_EQ(modeOf(cache_), 0700u);
  for (const auto& name : listing(cache_)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  struct stat attributes {};
  ASSERT_EQ(::stat((cache_ / "state.tsv").c_str(), &attributes), 0);
  // When the test runs as root the helper runs as "nobody", so the files must belong to that user;
  // otherwise they belong to the user running the test.
  EXPECT_EQ(attributes.st_uid, ::geteuid() == 0 ? test::nobodyUser() : ::geteuid());
}

TEST_F(HelperProgram, CheckFindsNothingNewerCurrentAndDropsTheReadyRecord) {
  const auto feed = publish(PackageVariant::good);
  // An equal version and a higher one both count as current. The state still names the feed's
  // 1.4.0, even when 2.0.0 is installed. The ready record is planted anew in each round because
  // the check removes it.
  for (const auto* installed : {"1.4.0", "2.0.0"}) {
    SCOPED_TRACE(installed);
    prepareCache({{"ready.tsv", feed}});
    expectSuccess(run("check", installed));
    EXPECT_EQ(cached("state.tsv"), status("current", "1.4.0"));
    EXPECT_FALSE(inCache("ready.tsv"));
    EXPECT_EQ(cached("feed.tsv"), feed);
  }
}

// A ready record is not enough by itself: the second check reports "ready" while the package is
// there, and once package.deb is gone the same record is dropped and the state falls back to
// "available".
TEST_F(HelperProgram, CheckVerifiesAWaitingPackageAgain) {
  const auto feed = publish(PackageVariant::good);
  expectSuccess(run("check"));
  expectSuccess(run("download"));

  expectSuccess(run("check"));
  EXPECT_EQ(cached("state.tsv"), status("ready", "1.4.0"));
  EXPECT_EQ(cached("ready.tsv"), feed);
  EXPECT_TRUE(fs::is_empty(cache_ / "mounted"));

  fs::remove(cache_ / "package.deb");
  expectSuccess(run("check"));
  EXPECT_EQ(cached("state.tsv"), status("available", "1.4.0"));
  EXPECT_FALSE(inCache("ready.tsv"));
}

TEST_F(HelperProgram, CheckKeepsAReadyRecordOfAnotherRelease) {
  publish(PackageVariant::good);
  // This record names 1.3.9 while the feed offers 1.4.0, so it does not make the state "ready",
  // and the check leaves its bytes alone.
  const auto older = "schema\t1\nversion\t1.3.9\n";
  prepareCache({{"ready.tsv", older}});
  expectSuccess(run("check"));
  EXPECT_EQ(cached("state.tsv"), status("available", "1.4.0"));
  EXPECT_EQ(cached("ready.tsv"), older);
}

TEST_F(HelperProgram, CheckRecordsAMissingFeedAsANetworkFailure) {
  // Nothing was published, so the server has no feed to give. The failure is recorded in the state
  // as well as printed.
  expectFailure(run("check"), "network");
  EXPECT_EQ(cached("state.tsv"), "error\tnetwork\nstatus\terror\n");
  EXPECT_FALSE(inCache("feed.tsv"));
}

TEST_F(HelperProgram, CheckKeepsTheLastGoodFeedWhenANewOneIsWrong) {
  const auto good = publish(PackageVariant::good);
  expectSuccess(run("check"));
  // The second feed is well formed, but its package address lies on another host. feed.tsv must
  // still hold the first feed, so a new one may replace it only after passing the checks.
  publish(PackageVariant::good,
          [](Fields& feed) { feed["url"] = "https://elsewhere.invalid/downloads/" + std::string(kPackageName); });
  expectFailure(run("check"), "metadata_origin");
  EXPECT_EQ(cached("state.tsv"), failure("metadata_origin"));
  EXPECT_EQ(cached("feed.tsv"), good);
}

TEST_F(HelperProgram, CheckFailsWhenTheReadyRecordCannotBeRead) {
  const auto feed = publish(PackageVariant::good);
  prepareCache();
  // A folder under the record's name exists but cannot be read as a file, whichever user tries.
  // This must count as a failure and not as a missing record.
  fs::create_directory(cache_ / "ready.tsv");
  own(cache_ / "ready.tsv");
  expectFailure(run("check"), "cache_read");
  EXPECT_EQ(cached("state.tsv"), failure("cache_read"));
}

// --- download ---------------------------------------------------------

TEST_F(HelperProgram, DownloadLeavesAVerifiedPackageReady) {
  // Follows the whole path: check stores the feed, then download fetches the package and its
  // signature, verifies them and copies the feed to ready.tsv. The partial file must be gone and
  // "mounted" empty at the end.
  const auto feed = publish(PackageVariant::good);
  expectSuccess(run("check"));
  expectSuccess(run("download"));
  EXPECT_EQ(cached("state.tsv"), status("ready", "1.4.0"));
  EXPECT_EQ(cached("ready.tsv"), cached("feed.tsv"));
  EXPECT_EQ(cached("package.deb"), contents(server_.root() / "downloads" / kPackageName));
  EXPECT_EQ(cached("package.deb.sig"), contents(server_.root() / "downloads" / (std::string(kPackageName) + ".sig")));
  EXPECT_EQ(modeOf(cache_ / "package.deb"), 0600u);
  EXPECT_EQ(modeOf(cache_ / "ready.tsv"), 0600u);
  EXPECT_FALSE(inCache("package.part"));
  EXPECT_TRUE(fs::is_empty(cache_ / "mounted"));
}

TEST_F(HelperProgram, DownloadNeedsAnEarlierCheck) {
  publish(PackageVariant::good);
  // Without a check there is no feed.tsv to read, and download does not fetch the feed by itself
  // although the server offers it.
  expectFailure(run("download"), "cache_read");
  EXPECT_EQ(cached("state.tsv"), failure("cache_read"));
}

TEST_F(HelperProgram, DownloadRefusesAReleaseThatIsNotNewer) {
  publish(PackageVariant::good);
  // The check succeeds and keeps the feed even though 1.4.0 is already installed, so the download
  // gets as far as comparing versions. The refusal comes before any package byte is written.
  expectSuccess(run("check", "1.4.0"));
  expectFailure(run("download", "1.4.0"), "downgrade");
  EXPECT_EQ(cached("state.tsv"), failure("downgrade"));
  EXPECT_FALSE(inCache("package.part"));
}

TEST_F(HelperProgram, DownloadRefusesAPackageThatIsNotTheFeeds) {
  const struct {
    const char* what;
    PackageVariant variant;
    std::function<void(Fields&)> alter;
    const char* word;
  } cases[] = {
      {"one byte more announced", PackageVariant::good,
       [](Fields& feed) { feed["bytes"] = std::to_string(std::stoull(feed["bytes"]) + 1); }, "checksum"},
      {"another digest", PackageVariant::good, [](Fields& feed) { feed["sha256"] = std::string(64, 'a'); },
       "checksum"},
      {"an unsigned tree", PackageVariant::badSignature, {}, "signature"},
      {"two folders", PackageVariant::twoFolders, {}, "package_identity"},
  };
  // The altered feeds are still well formed, so check accepts each one and only download can
  // notice the mismatch. In the last two cases the digest and size fit the package, so the refusal
  // rests on what is inside it. The cache is kept between rounds, and a failure may not leave a
  // ready record.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    publish(c.variant, c.alter);
    expectSuccess(run("check"));
    expectFailure(run("download"), c.word);
    EXPECT_EQ(cached("state.tsv"), failure(c.word));
    EXPECT_FALSE(inCache("ready.tsv"));
  }

  // The package as the feed names it, but not as the build signed it.
  const auto published = server_.root() / "downloads" / (std::string(kPackageName) + ".sig");
  const struct {
    const char* what;
    std::function<void()> spoil;
    const char* word;
  } signatures[] = {
      {"no signature published", [&] { fs::remove(published); }, "network"},
      {"the signature of other bytes",
       [&] {
         std::ofstream(server_.root() / "other") << "other bytes";
         // The stream above is closed by then, so the file is complete. The signature is made with
         // the test signing key but covers other bytes, so only a check against the package itself
         // can refuse it.
         tools::signFile(server_.root() / "other", ZYL_TEST_SIGNING_KEY);
         fs::rename(server_.root() / "other.sig", published);
       },
       "signature"},
  };
  for (const auto& c : signatures) {
    SCOPED_TRACE(c.what);
    // Spoiling has to follow publishing, which puts a fresh package with its signature on the
    // server and so undoes the previous round.
    publish(PackageVariant::good);
    c.spoil();
    expectSuccess(run("check"));
    expectFailure(run("download"), c.word);
    EXPECT_EQ(cached("state.tsv"), failure(c.word));
    EXPECT_FALSE(inCache("ready.tsv"));
    EXPECT_TRUE(fs::is_empty(cache_ / "mounted")) << "nothing of an unsigned package is unpacked";
  }
}

// --- the cache lock ---------------------------------------------------

// Whether /proc/locks shows `pid` waiting for a flock.
bool waitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  // The spaces keep one process number from matching inside a longer one: " 42 " is not found in "
  // 1423 ". A waiting entry is marked with "->"; the holder's entry has no arrow and is passed
  // over.
  const auto needle = " " + std::to_string(pid) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
        line.find(needle) != std::string::npos)
      return true;
  return false;
}

TEST_F(HelperProgram, ASecondHelperWaitsForTheLockHolding) {
  publish(PackageVariant::good);
  // The lock file is made beforehand so that the test can hold it before the helper starts.
  prepareCache({{"process.lock", ""}});
  // Close-on-exec keeps this descriptor out of the helper. An inherited copy would share the lock,
  // which would then outlive the reset below, and it would hide what the helper opens itself.
  platform::UniqueFd held(::open((cache_ / "process.lock").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(held);
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

  test::HelperProcess helper(ZYL_UPDATE_HELPER_TEST, words("check"), environment_);
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  // Waits for the kernel to list the helper as blocked instead of sleeping for a fixed time, so
  // the checks below run while it is stopped at the lock. After a minute the test gives up.
  while (!waitsForALock(helper.pid())) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the helper never came to wait for the lock";
    std::this_thread::sleep_for(5ms);
  }
  // While it waits it holds its standard descriptors and the lock file only.
  std::set<std::string> descriptors;
  const auto fds = fs::path("/proc") / std::to_string(helper.pid()) / "fd";
  for (const auto& entry : fs::directory_iterator(fds)) {
    const auto name = entry.path().filename().string();
    if (name == "0" || name == "1" || name == "2") continue;
    descriptors.insert(fs::read_symlink(entry.path()).string());
  }
  EXPECT_EQ(descriptors, std::set<std::string>{(cache_ / "process.lock").string()});
  // The helper may not record a state before it owns the lock.
  EXPECT_FALSE(inCache("state.tsv"));

  // Closing the only descriptor of this open file releases the lock, and the helper then finishes
  // an ordinary check.
  held.reset();
  expectSuccess(helper.wait());
  EXPECT_EQ(cached("state.tsv"), status("available", "1.4.0"));
}

// --- the release program ----------------------------------------------

TEST(HelperRelease, HasNoTestHookInItsBytes) {
  const auto release = contents(ZYL_UPDATE_HELPER);
  const auto variant = contents(ZYL_UPDATE_HELPER_TEST);
  // An unreadable file would give an empty string, in which no name is found, and the checks below
  // would pass without having looked at anything.
  ASSERT_FALSE(release.empty());
  for (const auto* name : {"ZYL_UPDATE_TEST_ORIGIN", "ZYL_UPDATE_TEST_CA_FILE", "ZYL_UPDATE_TEST_DPKG_ROOT",
                           "ZYL_UPDATE_TEST_HOME", "ZYL_UPDATE_TEST_PROBES", "ZYL_UPDATE_TEST_PKEXEC"}) {
    EXPECT_EQ(release.find(name), std::string::npos) << name;
    // The same search must find each name in the test variant; otherwise its absence from the
    // release program would prove nothing.
    EXPECT_NE(variant.find(name), std::string::npos) << name << " (the search would miss it)";
  }
}

}  // namespace
}  // namespace zyl::updates
