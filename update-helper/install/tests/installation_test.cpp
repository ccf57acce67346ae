// "apply" run as a real process, as "nobody" when the tests are root: the
// wait for the application, the swap in a folder the user may write, the
// checks of the installed tree and the hand-over to the administrator
// prompt (a stub that records how it was started).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/unique_fd.hpp"
#include "tests/support/owned_spawn.hpp"
#include "update-helper/install/installation_target.hpp"
#include "update-helper/install/tests/install_fixture.hpp"

namespace zyl::updates {
namespace {

using namespace std::chrono_literals;
using namespace test;

// The id of a process that has ended and been reaped.
pid_t endedProcess() {
  // The child exits at once and is reaped here, so its id names no process any more, not even a
  // zombie. A wait for that id has nothing left to wait for.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Each test gets its own scratch folder holding the cache, the application's private folder and
// the installed trees. The members leave cache_ and environment_ ready for a helper run; a test
// then adds a package with packageReady and a tree below userRoot.
class Installation : public ::testing::Test {
 protected:
  Installation() {
    // With 0711 a helper running as "nobody" can pass through the scratch folder to paths it is
    // given, though it cannot list the folder.
    fs::permissions(folder_.path(), fs::perms(0711));
    cache_ = folder_.path() / "updates/linux-amd64";
    fs::create_directories(cache_);
    fs::permissions(cache_, fs::perms(0700));
    giveToNobody(folder_.path() / "updates");
    // The application's private folder, where its single-instance lock lies.
    fs::create_directories(folder_.path() / "support/com.zyl.stream");
    giveToNobody(folder_.path() / "support");
    // Passed to each helper run. The origin matches the one readyRecord writes into the url, and
    // XDG_DATA_HOME leads the helper to the "support" folder made above instead of a real user's
    // data.
    environment_ = {{"ZYL_UPDATE_TEST_ORIGIN", kTestOrigin}, {"XDG_DATA_HOME", (folder_.path() / "support").string()}};
  }

  // A verified package of 1.4.0 (spoilt as `variant` says) and its
  // ready.tsv waiting in the cache.
  void packageReady(PackageVariant variant = PackageVariant::good) {
    const auto work = folder_.path() / "work";
    fs::remove_all(work);
    writeFixturePackage(work, variant, cache_ / "package.deb");
    fs::remove_all(work);
    put(cache_ / "ready.tsv", readyRecord(cache_ / "package.deb"));
    // The package and ready.tsv were just written by the test's own user, so the cache has to be
    // handed over again after each call, although the constructor already did it once.
    giveToNobody(cache_);
  }

  // A folder of the test's own for one installed tree, which the user the
  // helper runs as may write.
  fs::path userRoot(const std::string& name) {
    // The folder still belongs to the test here. Callers fill it first and then call giveToNobody
    // on it, so that the tree inside changes hands too.
    const auto root = folder_.path() / name;
    fs::create_directory(root);
    return root;
  }

  std::vector<std::string> words(const fs::path& target, const std::string& pid,
                                 const std::string& installed = "1.3.9") const {
    // The helper takes these by position: command, platform, architecture, installed version,
    // cache folder, id of the process to wait for, and the tree to replace.
    return {"apply", "linux", "amd64", installed, cache_.string(), pid, target.string()};
  }

  HelperResult apply(const fs::path& target, const std::string& installed = "1.3.9") {
    // Each run gets the id of a fresh process that has already ended, so the wait for the
    // application is over at once and the test exercises what comes after it.
    return runHelper(ZYL_UPDATE_HELPER_TEST, words(target, std::to_string(endedProcess()), installed), environment_);
  }

  // symlink_status does not follow links, so a dangling link counts as present too.
  bool inCache(const std::string& name) const { return fs::exists(fs::symlink_status(cache_ / name)); }

  zyl::test::TempFolder folder_;
  fs::path cache_;
  std::map<std::string, std::string> environment_;
};

TEST_F(Installation, TheUserSwapsATreeInAFolderItMayWrite) {
  packageReady();
  const auto root = userRoot("install");
  const auto target = installedTree(root, "1.3.9");
  giveToNobody(root);
  // Kept to show below that a successful run consumes ready.tsv but leaves the package's bytes as
  // they were.
  const auto package = contents(cache_ / "package.deb");

  expectSucceeded(apply(target));
  EXPECT_EQ(treeVersion(target), "1.4.0");
  EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"zyl-stream"}) << "no backup or copy is left";
  EXPECT_FALSE(inCache("ready.tsv"));
  EXPECT_EQ(contents(cache_ / "state.tsv"), "status\tcurrent\nversion\t1.4.0\n");
  EXPECT_EQ(contents(cache_ / "package.deb"), package);
  EXPECT_TRUE(fs::is_empty(cache_ / "mounted"));
}

TEST_F(Installation, AnyFaultBeforeTheSwapLeavesTheTreeAsItWas) {
  const struct {
    const char* what;
    PackageVariant package;
    std::function<fs::path(const fs::path& root)> target;
    const char* installed;
    const char* word;
  } cases[] = {
      {"a relative path", PackageVariant::good,
       [](const fs::path& root) {
         // A good tree does exist under root, but the path returned leaves root out. The refusal
         // therefore comes from the path's form and not from a tree that fails the check.
         installedTree(root, "1.3.9");
         return fs::path(packagePrefix());
       },
       "1.3.9", "installation_target"},
      {"a link to the real tree", PackageVariant::good,
       [](const fs::path& root) {
         // The real tree goes below "real", and the link takes the place where a tree would lie.
         // Cutting the prefix at its last slash gives the link's parent: "opt/zyl-stream" yields
         // "opt".
         const auto real = installedTree(root / "real", "1.3.9");
         fs::create_directories(root / packagePrefix().substr(0, packagePrefix().rfind('/')));
         fs::create_directory_symlink(real, root / packagePrefix());
         return root / packagePrefix();
       },
       "1.3.9", "installation_target"},
      {"a path through ..", PackageVariant::good,
       [](const fs::path& root) {
         // The result, such as root/opt/../opt/zyl-stream, leads to the very tree that was
         // installed; just the spelling of the path differs from an accepted one.
         const auto tree = installedTree(root, "1.3.9");
         return tree.parent_path() / ".." / tree.parent_path().filename() / tree.filename();
       },
       "1.3.9", "installation_target"},
      {"another folder name", PackageVariant::good,
       [](const fs::path& root) {
         const auto tree = installedTree(root, "1.3.9");
         fs::rename(tree, tree.parent_path() / "zyl-other");
         return tree.parent_path() / "zyl-other";
       },
       "1.3.9", "installation_target"},
      {"an unsigned tree", PackageVariant::good,
       [](const fs::path& root) { return installedTree(root, "1.3.9", {}, PackageVariant::badSignature); }, "1.3.9",
       "installation_target"},
      {"a tree of the release's version", PackageVariant::good,
       [](const fs::path& root) { return installedTree(root, "1.4.0"); }, "1.3.9", "downgrade"},
      {"a release not newer than the installed word", PackageVariant::good,
       [](const fs::path& root) { return installedTree(root, "1.3.9"); }, "1.4.0", "downgrade"},
      {"a store receipt", PackageVariant::good,
       [](const fs::path& root) { return installedTree(root, "1.3.9", {{std::string(kStoreReceipt), "receipt\n"}}); },
       "1.3.9", "store_managed"},
      {"a package whose tree is of another version than the feed", PackageVariant::innerVersionDiffers,
       [](const fs::path& root) { return installedTree(root, "1.3.9"); }, "1.3.9", "signature"},
  };
  // Each case installs into a new folder, case-0, case-1 and so on, so no tree of an earlier case
  // can appear in the snapshot. The package is rebuilt per case as well, since the last one needs
  // a spoilt variant.
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    packageReady(c.package);
    const auto root = userRoot("case-" + std::to_string(index++));
    const auto target = c.target(root);
    giveToNobody(root);
    // Taken after giveToNobody because a snapshot records the owner of each entry; taken earlier,
    // it would differ from the later one when the tests run as root.
    const auto before = snapshot(root);
    expectFailed(apply(target, c.installed), c.word);
    EXPECT_EQ(snapshot(root), before);
    EXPECT_EQ(contents(cache_ / "state.tsv"), failureRecord(c.word));
    // The ready record survives a failure, unlike a success, which removes it.
    EXPECT_TRUE(inCache("ready.tsv"));
  }
}

TEST_F(Installation, AHostilePackageIsRefusedBeforeAnythingOfItIsWritten) {
  const auto root = userRoot("install");
  const auto target = installedTree(root, "1.3.9");
  giveToNobody(root);
  const auto before = snapshot(root);
  // The tree is installed once, outside the loops, and shared by all rounds. That works because
  // each refusal must leave it equal to the same snapshot.
  for (const bool signedByBuild : {false, true}) {
    for (const auto hostile : kHostile) {
      SCOPED_TRACE(std::string(hostileName(hostile)) + (signedByBuild ? ", signed" : ", after signing"));
      cacheHostilePackage(folder_.path() / "work", cache_, hostile, signedByBuild);
      // A package altered after signing fails on its signature whatever else is wrong with it. One
      // signed with its hostile content passes that check, so the word must be the one for that
      // particular content.
      const std::string word = signedByBuild ? hostileWord(hostile) : "signature";
      expectFailed(apply(target), word);
      EXPECT_EQ(snapshot(root), before);
      EXPECT_EQ(contents(cache_ / "state.tsv"), failureRecord(word));
      // A refusal may come before the folder "mounted" is made or after it; either way nothing may
      // remain inside.
      EXPECT_TRUE(!fs::exists(cache_ / "mounted") || fs::is_empty(cache_ / "mounted"));
    }
  }
}

TEST_F(Installation, WithoutAReadyRecordNothingIsInstalled) {
  packageReady();
  fs::remove(cache_ / "ready.tsv");
  const auto root = userRoot("install");
  const auto target = installedTree(root, "1.3.9");
  giveToNobody(root);
  const auto before = snapshot(root);
  expectFailed(apply(target), "cache_read");
  EXPECT_EQ(snapshot(root), before);
}

TEST_F(Installation, WhatADeadRunLeftBesideTheTreeIsClearedFirst) {
  packageReady();
  const auto root = userRoot("install");
  const auto target = installedTree(root, "1.3.9");
  // Makes a partial tree next to the target, for example "zyl-stream.zyl-update-123", and returns
  // just its name, the form in which namesIn reports entries.
  const auto beside = [&](const std::string& infix, const std::string& pid) {
    const auto path = target.parent_path() / ("zyl-stream" + infix + pid);
    put(path / "bin/zyl-stream", "half a tree");
    return path.filename().string();
  };
  const auto dead = std::to_string(endedProcess());
  beside(".zyl-update-", dead);
  beside(".zyl-backup-", dead);
  // A run that still works holds its copy locked.
  const auto living = beside(".zyl-update-", std::to_string(::getpid()));
  // A flock belongs to the open file description, so the helper, which opens the folder anew,
  // meets a held lock. The descriptor lives to the end of the test and keeps the lock through the
  // whole run.
  const platform::UniqueFd held(::open((target.parent_path() / living).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  // An "x" before the digits means the ending is no process id, so the helper must not take this
  // folder for one of its own leftovers.
  const auto other = beside(".zyl-update-", "x" + dead);
  giveToNobody(root);
  // The wrapper leaves "<name>.zyl-backup-<its pid>" and becomes the helper:
  // a name of the run itself is a dead run's.
  auto line = words(target, std::to_string(endedProcess()));
  // After -c and the script, the shell takes the target as $0 and the helper with its words as
  // "$@". exec keeps the process id, so the id that $$ put into the folder's name is the helper's
  // own when it starts.
  line.insert(line.begin(), {"-c", "mkdir \"$0.zyl-backup-$$\" && exec \"$@\"", target.string(),
                             ZYL_UPDATE_HELPER_TEST});
  expectSucceeded(runHelper("/bin/sh", line, environment_));
  EXPECT_EQ(wholeVersion(target), "1.4.0");
  EXPECT_EQ(namesIn(target.parent_path()), (std::set<std::string>{"zyl-stream", living, other}))
      << "a living run's copy and a name of another form stay";
}

TEST_F(Installation, AKillAtAnyRenameOrRemovalLeavesAWholeTreeThatTheNextRunFinishes) {
  packageReady();
  // A run that goes through removes ready.tsv, so its bytes are kept and written back each round.
  // The package itself stays in the cache and needs no rebuilding.
  const auto ready = contents(cache_ / "ready.tsv");
  for (const auto* call : kSwapCalls) {
    // Strikes the first call, then the second, and so on, until a run makes fewer calls than
    // `when` and finishes by itself. The limit of 500 below stops the loop if that never happens.
    for (int when = 1;; ++when) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(when));
      ASSERT_LT(when, 500);
      const auto root = folder_.path() / "kill";
      fs::remove_all(root);
      fs::create_directory(root);
      const auto target = installedTree(root, "1.3.9");
      put(cache_ / "ready.tsv", ready);
      giveToNobody(root);
      giveToNobody(cache_);
      const auto killed =
          killedAt(call, when, words(target, std::to_string(endedProcess())), environment_, RunAs::unprivileged,
                   ZYL_UPDATE_HELPER_TEST);
      // 137 is 128 + 9, the status for a process ended by SIGKILL.
      if (killed.status != 137) {
        // Fewer calls than `when`: the run went through.
        expectSucceeded(killed);
        EXPECT_EQ(wholeVersion(target), "1.4.0");
        break;
      }
      const auto left = wholeVersion(target);
      // Both versions are allowed, since the kill may fall on either side of the exchange. A
      // result of "broken" is not: no moment may exist in which the target is a partial tree.
      EXPECT_TRUE(left == "1.3.9" || left == "1.4.0") << left;
      const auto next = apply(target);
      // If the old tree was still in place, the next run has to install and report success. If the
      // new one already was, there may be nothing newer to install, so its status is left open and
      // the checks below look at the tree and the leftovers alone.
      if (left == "1.3.9") expectSucceeded(next);
      EXPECT_EQ(wholeVersion(target), "1.4.0");
      EXPECT_EQ(namesIn(root), std::set<std::string>{"opt"});
      EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"zyl-stream"});
    }
  }
}

// Whether `pid` holds `file` open.
bool holdsOpen(pid_t pid, const fs::path& file) {
  // With the error code, a process that is already gone gives an empty loop instead of an
  // exception. The entries in fd are links to the open files, so `file` must be spelled as the
  // kernel reports it, without links in its path.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", error))
    if (fs::read_symlink(entry.path(), error) == file) return true;
  return false;
}

TEST_F(Installation, AnInstanceStartedMeanwhileKeepsItsTree) {
  packageReady();
  const auto root = userRoot("install");
  const auto target = installedTree(root, "1.3.9");
  giveToNobody(root);
  // The restarted application holds its single-instance lock.
  const auto lockFile = folder_.path() / "support/com.zyl.stream/frontend.lock";
  // O_CLOEXEC matters here: a helper that inherited this descriptor would keep the lock alive
  // itself, and the reset further down would not release it.
  platform::UniqueFd instance(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(instance);
  ASSERT_EQ(::flock(instance.get(), LOCK_EX | LOCK_NB), 0);
  // The file was created with mode 0600 by the test's user, so without this a helper running as
  // "nobody" could not open it.
  giveToNobody(lockFile);

  auto environment = environment_;
  // Three probes keep the run that must give up short. The second run below uses the unchanged
  // environment_ and so has time to see the instance quit.
  environment["ZYL_UPDATE_TEST_PROBES"] = "3";
  expectFailed(runHelper(ZYL_UPDATE_HELPER_TEST, words(target, std::to_string(endedProcess())), environment),
               "application_running");
  EXPECT_EQ(contents(cache_ / "state.tsv"), failureRecord("application_running"));
  EXPECT_EQ(wholeVersion(target), "1.3.9");

  // An instance that quits while the helper waits lets it go on.
  HelperProcess helper(ZYL_UPDATE_HELPER_TEST, words(target, std::to_string(endedProcess())), environment_);
  // The helper having the lock file open is the sign that it has reached this wait. Releasing the
  // lock earlier would let the test pass without any waiting; the deadline turns a helper that
  // never gets there into a failure.
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (!holdsOpen(helper.pid(), lockFile)) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the helper never came to the application's lock";
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(wholeVersion(target), "1.3.9") << "nothing is installed while the instance runs";
  // Closes the one descriptor of the lock, which releases it.
  instance.reset();
  expectSucceeded(helper.wait());
  EXPECT_EQ(wholeVersion(target), "1.4.0");
}

TEST_F(Installation, AnApplicationThatCannotBeOrNeverIsGoneFails) {
  packageReady();
  const auto root = userRoot("install");
  const auto target = installedTree(root, "1.3.9");
  giveToNobody(root);
  auto environment = environment_;
  // This matters for the test's own id alone, as that process lives on and is probed to the end. 0
  // and 4294967296 (2^32, which cut to 32 bits would be 0) are no possible ids and fail before a
  // probe.
  environment["ZYL_UPDATE_TEST_PROBES"] = "3";
  // The test itself never ends before the helper does.
  for (const auto& pid : {std::string("0"), std::string("4294967296"), std::to_string(::getpid())}) {
    SCOPED_TRACE(pid);
    expectFailed(runHelper(ZYL_UPDATE_HELPER_TEST, words(target, pid), environment), "application_running");
    EXPECT_EQ(contents(cache_ / "state.tsv"), failureRecord("application_running"));
  }
  EXPECT_EQ(treeVersion(target), "1.3.9");
}

// Whether `helper` holds a pidfd of `pid`: it is waiting for that process.
bool watches(pid_t helper, pid_t pid) {
  std::error_code error;
  // The kernel lists a pidfd's process in its fdinfo entry as a line "Pid:", a tab and the id.
  // Whole lines are compared, so 12 does not match a line for 123.
  const auto folder = fs::path("/proc") / std::to_string(helper) / "fdinfo";
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);)
      if (line == "Pid:\t" + std::to_string(pid)) return true;
  }
  return false;
}

TEST_F(Installation, InstallsOnceTheApplicationHasEnded) {
  packageReady();
  const auto root = userRoot("install");
  const auto target = installedTree(root, "1.3.9");
  giveToNobody(root);
  const pid_t application = zyl::test::forkOwned();
  if (application == 0) {
    // pause returns after a handled signal, hence the loop; the child ends when the test kills it.
    for (;;) ::pause();
  }
  HelperProcess helper(ZYL_UPDATE_HELPER_TEST, words(target, std::to_string(application)), environment_);
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (!watches(helper.pid(), application)) {
    // FAIL returns from the test at once, so the child must be killed and reaped before it.
    // ASSERT_LT, as used for the lock above, would leave the child behind.
    if (std::chrono::steady_clock::now() > giveUp) {
      ::kill(application, SIGKILL);
      ::waitpid(application, nullptr, 0);
      FAIL() << "the helper never came to wait for the application";
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(treeVersion(target), "1.3.9") << "nothing is installed while the application runs";
  ::kill(application, SIGKILL);
  ::waitpid(application, nullptr, 0);
  expectSucceeded(helper.wait());
  EXPECT_EQ(treeVersion(target), "1.4.0");
}

// --- the administrator prompt -----------------------------------------

class AdministratorPrompt : public Installation {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the installed helper must be root's";
    // Made here and not in a constructor, so that a skipped test never tries to create a folder
    // below /var/lib.
    system_.emplace();
    packageReady();
    // This tree is not given to "nobody", so the user's helper cannot swap it and has to go
    // through the prompt. The helper sealed into it would exit with 9, so actually running it
    // could not pass for a success.
    target_ = installedTree(system_->path(), "1.3.9", {{"lib/zyl-stream/zyl-update-helper", "#!/bin/sh\nexit 9\n"}});
    const auto stub = folder_.path() / "pkexec";
    // Stands in for pkexec: it writes its own path and then each argument on a line of its own to
    // records/argv, starts nothing, and exits with ZYL_STUB_STATUS, or 0 when that is unset.
    put(stub, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/records/argv\"\nexit "
              "\"${ZYL_STUB_STATUS:-0}\"\n",
        fs::perms(0755));
    fs::create_directory(folder_.path() / "records");
    // The stub runs as the helper's user, who must be able to create argv in this folder.
    giveToNobody(folder_.path() / "records");
    environment_["ZYL_UPDATE_TEST_PKEXEC"] = stub.string();
  }

  std::vector<std::string> recorded() const {
    // If the stub was not started there is no file and the result is empty. A started stub records
    // at least its own path, so empty means that no prompt was made.
    std::ifstream in(folder_.path() / "records/argv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::optional<RootFolder> system_;
  fs::path target_;
};

TEST_F(AdministratorPrompt, StartsTheInstalledHelperAsRootWithTheCachesWords) {
  const auto tree = snapshot(system_->path());
  expectSucceeded(apply(target_));
  // The process id in the words is "0", not the ended process's id given to the user's run: that
  // run has done its waiting before it asks for the administrator.
  const std::vector<std::string> expected = {(folder_.path() / "pkexec").string(),
                                             (target_ / "lib/zyl-stream/zyl-update-helper").string(),
                                             "apply-admin",
                                             "linux",
                                             "amd64",
                                             "1.3.9",
                                             cache_.string(),
                                             "0",
                                             target_.string()};
  EXPECT_EQ(recorded(), expected);
  EXPECT_FALSE(inCache("ready.tsv"));
  EXPECT_EQ(contents(cache_ / "state.tsv"), "status\tcurrent\nversion\t1.4.0\n");
  // The stub installs nothing, so any difference would come from the unprivileged run. The
  // "current" state above rests on the stub's exit status 0.
  EXPECT_EQ(snapshot(system_->path()), tree) << "the user's run never touches root's tree";
}

TEST_F(AdministratorPrompt, ADismissedPromptOrAHelperRootDoesNotOwnIsAnAuthorizationFailure) {
  const struct {
    const char* what;
    const char* status;
    bool nobodysHelper;
    bool prompted;
  } cases[] = {
      {"dismissed", "126", false, true},
      {"refused or no agent", "127", false, true},
      {"an installed helper of nobody's", "0", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A record from the case before would otherwise be read as a prompt of this one.
    fs::remove(folder_.path() / "records/argv");
    const auto helper = target_ / "lib/zyl-stream/zyl-update-helper";
    // Set in each round, so the owner does not depend on the order of the cases. In the last case
    // the stub would report success, so the failure there has to come from the helper's owner,
    // before a prompt.
    ASSERT_EQ(::chown(helper.c_str(), c.nobodysHelper ? nobodyUser() : 0, 0), 0);
    environment_["ZYL_STUB_STATUS"] = c.status;
    expectFailed(apply(target_), "authorization");
    EXPECT_EQ(!recorded().empty(), c.prompted);
    EXPECT_EQ(contents(cache_ / "state.tsv"), failureRecord("authorization"));
    EXPECT_TRUE(inCache("ready.tsv"));
    EXPECT_EQ(treeVersion(target_), "1.3.9");
  }
}

}  // namespace
}  // namespace zyl::updates
