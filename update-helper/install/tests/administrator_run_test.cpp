// "apply-admin" as root (the tests' own user in CI), for a cache of
// "nobody": the checks of the cache, the swap of a tree of root's, dpkg
// for a tree that dpkg owns, and the user's cache left exactly as it was.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>
#include <optional>

#include "platform/unique_fd.hpp"
#include "update-helper/install/tests/install_fixture.hpp"
#include "update-helper/native.hpp"

namespace zyl::updates {
namespace {

using namespace test;

// A failed assertion leaves only this function, not the calling test; dpkg's own output is printed
// with it.
void dpkg(const std::vector<std::string>& arguments) {
  std::vector<std::string> line = {"/usr/bin/dpkg"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  std::string report;
  ASSERT_EQ(native::run(line, &report), 0) << report;
}

// Each test gets a tree area of root's and a home of nobody's, and plays the part of pkexec by
// starting the installed helper with PKEXEC_UID set.
class AdministratorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns before root_ is filled, which is why that member is optional.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    // Root's copies go to /var/tmp: a fresh one of this test's own.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "no mount namespace of our own";
    // Without private propagation, the mount below could spread from a shared "/" to the namespace
    // this process came from.
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(::mount("tmpfs", "/var/tmp", "tmpfs", 0, "mode=1777"), 0);
    root_.emplace();
    system_ = root_->path();
    // Others may pass through the folder but not list it, so nobody can reach the home below.
    fs::permissions(folder_.path(), fs::perms(0711));
    home_ = folder_.path() / "home";
    cache_ = home_ / ".cache/com.zyl.stream/updates/linux-amd64";
    fs::create_directories(cache_);
    fs::permissions(cache_, fs::perms(0700));
    giveToNobody(home_);
    environment_ = {{"ZYL_UPDATE_TEST_ORIGIN", kTestOrigin},
                    {"ZYL_UPDATE_TEST_HOME", home_.string()},
                    {"PKEXEC_UID", std::to_string(nobodyUser())}};
  }

  // A package of 1.4.0 and its ready.tsv in the user's cache; `control`
  // adds files to its control archive.
  void packageReady(const std::map<std::string, std::string>& control = {},
                    const std::map<std::string, std::string>& extra = {}) {
    // Packs a tree built under work, which is removed before and after, so no file of an earlier
    // call slips into the package.
    const auto root = folder_.path() / "work/root";
    fs::remove_all(folder_.path() / "work");
    installedTree(root, kFixtureVersion, extra);
    for (const auto& [name, bytes] : control) put(root / "DEBIAN" / name, bytes, fs::perms(0755));
    tools::packTree(root, kFixtureVersion, cache_ / "package.deb", ZYL_TEST_SIGNING_KEY);
    fs::remove_all(folder_.path() / "work");
    // The record is derived from the finished package, so it has to come after packing; the change
    // of owner comes last to cover both files.
    put(cache_ / "ready.tsv", readyRecord(cache_ / "package.deb"));
    giveToNobody(cache_);
  }

  // The installed helper of `tree` run as root by pkexec, word 7 `target`
  // (the tree itself unless said).
  HelperResult runAsRoot(const fs::path& tree, const std::map<std::string, std::string>& extra = {},
                         std::optional<fs::path> target = std::nullopt) {
    // Entries of `extra` win over the fixture's. An empty value replaces the variable's value and
    // does not drop the entry.
    auto environment = environment_;
    for (const auto& [name, value] : extra) environment[name] = value;
    // The "0" stands where "apply" carries a process id. waitForApplication() would refuse it, yet
    // tests here expect this command to succeed with it.
    return runHelper((tree / "lib/zyl-stream/zyl-update-helper").string(),
                     {"apply-admin", "linux", "amd64", "1.3.9", cache_.string(), "0", target.value_or(tree).string()},
                     environment, RunAs::self);
  }

  // Nothing of root's run is left in /var/tmp (a folder of this test's own).
  void expectNoRootCopies() {
    // Emptiness is a fair test only because SetUp() mounted a fresh /var/tmp; on the machine's
    // own, other programs' files would fail it.
    EXPECT_TRUE(fs::is_empty("/var/tmp")) << "root's copies outlived the run";
  }

  zyl::test::TempFolder folder_;
  std::optional<RootFolder> root_;
  fs::path system_;
  fs::path home_;
  fs::path cache_;
  std::map<std::string, std::string> environment_;
};

TEST_F(AdministratorRun, SwapsATreeOfRootsFromRootsOwnCopies) {
  packageReady();
  const auto target = installedTree(system_, "1.3.9", withHelper());
  const auto cache = snapshot(cache_);
  expectSucceeded(runAsRoot(target));
  EXPECT_EQ(wholeVersion(target), "1.4.0");
  EXPECT_EQ(snapshot(cache_), cache) << "root writes nothing into the user's cache";
  // The tree is alone in its parent folder, so neither the old tree nor a half-made copy was left
  // beside it.
  EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"zyl-stream"});
  expectNoRootCopies();
}

TEST_F(AdministratorRun, InstallsIntoTheTreeOfItsOwnHelperWhateverTheWordsSay) {
  packageReady();
  const auto target = installedTree(system_, "1.3.9", withHelper());
  // The user's own tree, and a link of his that leads to root's.
  const auto users = installedTree(home_ / "mine", "1.3.9");
  fs::create_directory_symlink(system_, home_ / "l");
  giveToNobody(home_);
  const auto mine = snapshot(users);
  // The first word names the user's own tree, the second reaches root's tree through the user's
  // link. Both runs must update the helper's own tree all the same.
  for (const auto& word : {users, home_ / "l" / packagePrefix()}) {
    SCOPED_TRACE(word);
    // The first round leaves 1.4.0 behind, which the second would refuse as a downgrade, so the
    // tree is built again at 1.3.9.
    fs::remove_all(system_ / packagePrefix());
    installedTree(system_, "1.3.9", withHelper());
    packageReady();
    expectSucceeded(runAsRoot(target, {}, word));
    EXPECT_EQ(wholeVersion(target), "1.4.0");
    EXPECT_EQ(snapshot(users), mine) << "root never works on the path the user gave";
  }
}

TEST_F(AdministratorRun, ClearsTheFoldersOfItsDeadRunsAndNothingElse) {
  packageReady();
  const auto target = installedTree(system_, "1.3.9", withHelper());
  // A child that has exited and been reaped yields a well-formed process id whose run is over.
  const pid_t dead = [] {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
  }();
  // Four entries of matching name, each differing in one respect: root's unlocked folder, nobody's
  // folder, a link, and a folder of root's that is locked. Only the first may go.
  const auto leftover = fs::path("/var/tmp") / ("zyl-update-" + std::to_string(dead) + "-AbCdEf");
  const auto users = fs::path("/var/tmp") / ("zyl-update-" + std::to_string(dead) + "-UsErXx");
  const auto link = fs::path("/var/tmp") / ("zyl-update-" + std::to_string(dead) + "-LiNkXx");
  const auto living = fs::path("/var/tmp") / ("zyl-update-" + std::to_string(::getpid()) + "-LiVeXx");
  for (const auto& folder : {leftover, users, living}) put(folder / "package.deb", "left over");
  const platform::UniqueFd held(::open(living.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The lock, not the process id in the name, marks this folder as in use; `held` keeps it until
  // the test ends.
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  giveToNobody(users);
  fs::create_directory_symlink(system_, link);
  // A target of its own beside root's leftover.
  put(target.parent_path() / ("zyl-stream.zyl-update-" + std::to_string(dead)) / "bin/x", "half a copy");
  expectSucceeded(runAsRoot(target));
  EXPECT_EQ(wholeVersion(target), "1.4.0");
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(users / "package.deb")) << "a folder of another user's is not root's to clear";
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(system_ / packagePrefix())) << "a link is never followed";
  EXPECT_TRUE(fs::exists(living / "package.deb")) << "the folder of a run that still works stays";
  // The half copy beside the target is gone too: that one is cleared through the target's place,
  // not by the sweep of /var/tmp.
  EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"zyl-stream"});
}

TEST_F(AdministratorRun, UpdatesATreeThatDpkgOwnsThroughDpkg) {
  const auto dpkgRoot = system_ / "dpkg-root";
  const auto admin = dpkgRoot / "var/lib/dpkg";
  // The folders and the two empty files give dpkg a database with no packages in it, separate from
  // the machine's own.
  for (const auto* folder : {"updates", "info", "triggers"}) fs::create_directories(admin / folder);
  put(admin / "status", "");
  put(admin / "available", "");
  // The installed release, put there by dpkg itself.
  const auto old = system_ / "old.deb";
  installedTree(system_ / "old-root", "1.3.9", withHelper());
  tools::packTree(system_ / "old-root", "1.3.9", old, ZYL_TEST_SIGNING_KEY);
  // Unpacking the tree by hand would leave the database empty, and dpkgOwned() would then answer
  // no and send the run to the swap.
  dpkg({"--root=" + dpkgRoot.string(), "--admindir=" + admin.string(), "--install", old.string()});
  const auto target = dpkgRoot / packagePrefix();
  ASSERT_EQ(treeVersion(target), "1.3.9");

  const std::map<std::string, std::string> hooks = {{"ZYL_UPDATE_TEST_DPKG_ROOT", dpkgRoot.string()}};
  // The only difference from the package that succeeds below is this script, harmless in itself,
  // so the refusal is due to its presence.
  packageReady({{"postinst", "#!/bin/sh\nexit 0\n"}});
  expectFailed(runAsRoot(target, hooks), "signature");
  EXPECT_EQ(treeVersion(target), "1.3.9") << "a package with a maintainer script is never installed";

  packageReady();
  const auto cache = snapshot(cache_);
  expectSucceeded(runAsRoot(target, hooks));
  EXPECT_EQ(treeVersion(target), "1.4.0");
  std::string version;
  // The database is asked as well as the tree, because a plain swap would also show 1.4.0 in the
  // tree while dpkg still listed 1.3.9.
  ASSERT_EQ(native::run({"/usr/bin/dpkg-query", "--admindir=" + admin.string(), "-W", "-f=${Version}", "zyl-stream"},
                        &version),
            0);
  EXPECT_EQ(version, "1.4.0") << "dpkg's database knows the new release";
  EXPECT_EQ(snapshot(cache_), cache);
}

TEST_F(AdministratorRun, AKillAtAnyRenameOrRemovalLeavesAWholeTreeThatTheNextRunFinishes) {
  // The new release holds the helper too, so that a run can start from it.
  packageReady({}, withHelper());
  const auto words = [&](const fs::path& target) {
    return std::vector<std::string>{"apply-admin", "linux", "amd64", "1.3.9", cache_.string(), "0", target.string()};
  };
  // Root's run verifies the package before the swap as the user's does;
  // here a kill strikes from the exchange on.
  fs::remove_all(system_ / "opt");
  const auto first = installedTree(system_, "1.3.9", withHelper());
  // A first run on a tree of its own supplies, for each call, the count at which the kills below
  // begin.
  const auto start = swapStart(words(first), environment_, RunAs::self,
                               (first / "lib/zyl-stream/zyl-update-helper").string(), folder_.path() / "trace");
  ASSERT_EQ(start.count("renameat2"), 1u) << "the swap is one exchange";
  for (const auto* call : kSwapCalls) {
    if (!start.contains(call)) continue;
    // The loop has no end condition of its own: `when` grows until the run makes fewer such calls
    // than that, finishes unharmed and reaches the break. The bound of 500 stops a loop that never
    // gets there.
    for (int when = start.at(call);; ++when) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(when));
      ASSERT_LT(when, 500);
      fs::remove_all(system_ / "opt");
      const auto target = installedTree(system_, "1.3.9", withHelper());
      const auto killed = killedAt(call, when, words(target), environment_, RunAs::self,
                                   (target / "lib/zyl-stream/zyl-update-helper").string());
      // 137 is 128 + 9, the status of a process ended by SIGKILL.
      if (killed.status != 137) {
        expectSucceeded(killed);
        EXPECT_EQ(wholeVersion(target), "1.4.0");
        expectNoRootCopies();
        break;
      }
      const auto left = wholeVersion(target);
      // A kill before the exchange leaves the old release and one after it the new; a mixture of
      // the two would be neither.
      ASSERT_TRUE(left == "1.3.9" || left == "1.4.0") << left;
      const auto next = runAsRoot(target);
      // A run that finds 1.4.0 is refused as not newer, but apply() clears leftovers before it
      // compares versions, so the folder must be tidy in both cases.
      if (left == "1.3.9") expectSucceeded(next);
      else expectFailed(next, "downgrade");
      EXPECT_EQ(wholeVersion(target), "1.4.0");
      EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"zyl-stream"});
      expectNoRootCopies();
    }
  }
}

TEST_F(AdministratorRun, AHostilePackageIsRefusedBeforeAnythingOfItIsWritten) {
  // Built once for all rounds: since a refused run must change nothing, the same tree and snapshot
  // serve every package.
  const auto target = installedTree(system_, "1.3.9", withHelper());
  const auto before = snapshot(system_);
  for (const bool signedByBuild : {false, true}) {
    for (const auto hostile : kHostile) {
      SCOPED_TRACE(std::string(hostileName(hostile)) + (signedByBuild ? ", signed" : ", after signing"));
      cacheHostilePackage(folder_.path() / "work", cache_, hostile, signedByBuild);
      const auto cache = snapshot(cache_);
      // A package altered after signing fails at the signature whatever it holds. Signed with the
      // alteration in it, it gets past that point and must be refused with the word for its own
      // content.
      expectFailed(runAsRoot(target), signedByBuild ? hostileWord(hostile) : "signature");
      EXPECT_EQ(snapshot(system_), before);
      EXPECT_EQ(snapshot(cache_), cache);
      expectNoRootCopies();
    }
  }
}

TEST_F(AdministratorRun, FilesSwappedWhileThePromptIsOpenAreNeverInstalled) {
  packageReady();
  const auto target = installedTree(system_, "1.3.9", withHelper());
  const auto tree = snapshot(system_);
  // A prompt that records how it was started and waits for the test to
  // answer for root.
  const auto records = folder_.path() / "records";
  fs::create_directory(records);
  const auto answer = records / "answer";
  // Opening a FIFO for reading blocks until a writer comes, so the script below stays open, like a
  // prompt, until the test writes its answer.
  ASSERT_EQ(::mkfifo(answer.c_str(), 0600), 0);
  giveToNobody(records);
  // The words go to argv.tmp and are then renamed, so once argv exists it is complete and the test
  // never reads half a list.
  put(folder_.path() / "pkexec",
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/records/argv.tmp\"\n"
      "mv \"$(dirname \"$0\")/records/argv.tmp\" \"$(dirname \"$0\")/records/argv\"\n"
      "read status < \"$(dirname \"$0\")/records/answer\"\nexit \"$status\"\n",
      fs::perms(0755));
  fs::create_directories(home_ / ".local/share");
  giveToNobody(home_ / ".local");
  auto user = environment_;
  user["ZYL_UPDATE_TEST_PKEXEC"] = (folder_.path() / "pkexec").string();
  user["XDG_DATA_HOME"] = (home_ / ".local/share").string();
  // "apply" waits for this process to be gone; as it has already ended, the wait does not hold up
  // the test.
  const pid_t ended = [] {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
  }();
  // Runs beside the test rather than to its end, because the test must act while the prompt is
  // still open.
  HelperProcess helper(ZYL_UPDATE_HELPER_TEST,
                       {"apply", "linux", "amd64", "1.3.9", cache_.string(), std::to_string(ended), target.string()},
                       user);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(records / "argv")) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the prompt never opened";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // While it is open, the user puts a package the build never signed in
  // the cache, with a record that describes it.
  const auto work = folder_.path() / "work";
  writeHostilePackage(work, Hostile::setuidFile, false, cache_ / "package.deb");
  fs::remove_all(work);
  // The record is made anew for the exchanged package, so the two agree and the refusal has to
  // come from the signature.
  put(cache_ / "ready.tsv", readyRecord(cache_ / "package.deb"));
  giveToNobody(cache_);
  // What pkexec starts, as root.
  std::vector<std::string> line;
  std::ifstream in(records / "argv");
  for (std::string word; std::getline(in, word);) line.push_back(word);
  // The helper's path and its seven words, one to a line.
  ASSERT_EQ(line.size(), 8u);
  EXPECT_EQ(line.front(), (target / "lib/zyl-stream/zyl-update-helper").string());
  // Uses the words the user's run really passed on, but not its environment: `environment_` lacks
  // the prompt and data folder set for the user.
  const auto root = runHelper(line.front(), std::vector<std::string>(line.begin() + 1, line.end()), environment_,
                              RunAs::self);
  EXPECT_EQ(root.errors, "signature\n");
  // Hands root's exit status to the waiting script, which exits with it. This must precede wait(),
  // since the user's run does not end before its prompt does.
  std::ofstream(answer) << root.status << "\n";
  expectFailed(helper.wait(), "authorization");
  EXPECT_EQ(contents(cache_ / "state.tsv"), failureRecord("authorization"));
  EXPECT_EQ(snapshot(system_), tree);
  expectNoRootCopies();
}

TEST_F(AdministratorRun, RefusesACacheThatIsNotTheRequestingUsersOwn) {
  const struct {
    const char* what;
    // Empty for the cases that change only the environment.
    std::function<void(const fs::path& cache, const fs::path& folder)> spoil;
    std::map<std::string, std::string> environment;
    const char* word;
  } cases[] = {
      {"a cache of root's", [](const fs::path& cache, const fs::path&) { ASSERT_EQ(::chown(cache.c_str(), 0, 0), 0); }, {},
       "cache_owner"},
      {"another requesting user", {}, {{"PKEXEC_UID", "4242"}}, "cache_owner"},
      {"no requesting user", {}, {{"PKEXEC_UID", ""}}, "cache_owner"},
      {"a cache reached through a link",
       [](const fs::path& cache, const fs::path& folder) {
         // Moves the real folder away and puts a link in its place, so every file is still found
         // at the old path and only the link can be the reason for refusal.
         const auto updates = cache.parent_path();
         const auto elsewhere = folder / "elsewhere";
         fs::rename(updates, elsewhere);
         fs::create_directory_symlink(elsewhere, updates);
       },
       {}, "cache_path"},
      {"a package that is a pipe",
       [](const fs::path& cache, const fs::path&) {
         fs::remove(cache / "package.deb");
         // A blocking open of a pipe without a writer would hang the run; getting the word
         // "checksum" also shows that it did not wait.
         ASSERT_EQ(::mkfifo((cache / "package.deb").c_str(), 0600), 0);
         giveToNobody(cache / "package.deb");
       },
       {}, "checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left a link, a pipe or another owner behind, so the cache is made
    // from nothing each time.
    fs::remove_all(home_ / ".cache");
    fs::remove_all(folder_.path() / "elsewhere");
    fs::create_directories(cache_);
    fs::permissions(cache_, fs::perms(0700));
    giveToNobody(home_);
    packageReady();
    const auto target = installedTree(system_ / c.what, "1.3.9", withHelper());
    // Spoiling comes after packageReady(), which gives the cache to nobody and would undo the
    // change of owner; the snapshot follows, so it records the spoiled state.
    if (c.spoil) c.spoil(cache_, folder_.path());
    const auto cache = snapshot(home_);
    expectFailed(runAsRoot(target, c.environment), c.word);
    EXPECT_EQ(treeVersion(target), "1.3.9");
    EXPECT_EQ(snapshot(home_), cache);
  }
}

TEST_F(AdministratorRun, IsRefusedSilentlyToAnyoneButRootAndToOtherWordCounts) {
  packageReady();
  const auto target = installedTree(system_, "1.3.9", withHelper());
  const auto helper = (target / "lib/zyl-stream/zyl-update-helper").string();
  const auto cache = snapshot(cache_);
  const std::vector<std::string> words = {"apply-admin", "linux", "amd64", "1.3.9", cache_.string(), "0",
                                          target.string()};
  auto result = runHelper(helper, words, environment_, RunAs::unprivileged);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output + result.errors, "");
  // Root with only five words: the count alone must be enough for the refusal.
  result = runHelper(helper, {"apply-admin", "linux", "amd64", "1.3.9", cache_.string()}, environment_, RunAs::self);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output + result.errors, "");
  // Made setuid root and started by the user: root only in name.
  fs::permissions(helper, fs::perms(04755));
  // The effective user is now root while the real user is not, so a check of the effective user
  // alone would let this run through.
  result = runHelper(helper, words, environment_, RunAs::unprivileged);
  fs::permissions(helper, fs::perms(0755));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output + result.errors, "");
  EXPECT_EQ(treeVersion(target), "1.3.9");
  EXPECT_EQ(snapshot(cache_), cache);
}

}  // namespace
}  // namespace zyl::updates
