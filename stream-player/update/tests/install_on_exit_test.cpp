/*
 * Runs the updater's hand-over at program exit against a scripted helper and checks when it
 * happens, what it starts and how it fails. A test writes the state file, makes an updater, sets
 * the user's choices and then calls installOnExit. The helper runs as a process of its own, so its
 * effect is read back from the line it appends to helper-runs.tsv in the cache, which awaitApply
 * polls for. The copy of the helper in the cache is the second trace, and it shows refusals
 * without any waiting.
 */
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "stream-player/update/tests/updater_fixture.hpp"

namespace zyl::player::test {
namespace {

class InstallOnExitTest : public UpdaterTest {
 protected:
  std::filesystem::path copy() const { return locations_.cache / "zyl-update-helper"; }

  // The hand-over's helper outlives nobody here, but runs on its own: wait
  // for its line.
  std::vector<ScriptedRun> awaitApply() {
    // The steady clock keeps the 30 seconds independent of changes to the wall time. On timeout
    // the failure is recorded and an empty list returned, so the caller's ASSERT_EQ on one run
    // then ends the test.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      const auto started = runs();
      if (!started.empty()) return started;
      if (std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "the helper copy never ran";
        return {};
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  // The first argument is the copy's path, which proves that the copy was started and not the
  // installed helper. The process id is the test's own, because the updater runs inside the test
  // process.
  std::vector<std::string> applyArgv() const {
    return {copy().string(),  "apply", "linux", "amd64", "1.3.9", locations_.cache.string(), std::to_string(::getpid()),
            locations_.bundle.string()};
  }
};

TEST_F(InstallOnExitTest, HandsOverOnlyAnUpdateTheUserMayInstallNow) {
  struct Case {
    const char* name;
    bool review;
    bool allowed;
    bool stopped;
    bool automatic;
    bool requested;
    std::string stateFile;
    bool handsOver;
  };
  const std::string ready = "status\tready\nversion\t1.4.0\n";
  const std::string downloading = "status\tdownloading\nversion\t1.4.0\n";
  // A row that is refused for review, allowed or stopped has the other conditions met, so that one
  // flag decides. A request is enough for a ready update but not for one still downloading, which
  // needs the automatic setting.
  const std::vector<Case> cases = {
      {"review mode", true, true, true, true, true, ready, false},
      {"quit from logout or restart", false, false, true, true, true, ready, false},
      {"activities not stopped", false, true, false, true, true, ready, false},
      {"neither automatic nor requested", false, true, true, false, false, ready, false},
      {"available only", false, true, true, true, true, "status\tavailable\nversion\t1.4.0\n", false},
      {"downloading without automatic", false, true, true, false, true, downloading, false},
      {"ready at the running version", false, true, true, true, true, "status\tready\nversion\t1.3.9\n", false},
      {"ready and requested", false, true, true, false, true, ready, true},
      {"ready and automatic", false, true, true, true, false, ready, true},
      {"downloading and automatic", false, true, true, true, false, downloading, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one cache. A copy left by an earlier row would look like a hand-over, and an
    // old line in helper-runs.tsv would end awaitApply at once.
    std::filesystem::remove(copy());
    std::filesystem::remove(locations_.cache / "helper-runs.tsv");
    writeAutomatic(c.automatic ? "1" : "0");
    writeState(c.stateFile);
    const auto updater = make("1.3.9", c.review);
    updater->setRequested(c.requested);
    updater->setInstallationAllowed(c.allowed);
    updater->installOnExit(c.stopped);
    // Declining to hand over is a normal outcome and must not show up as a failed operation.
    EXPECT_NE(state(*updater).error, "operation_failed");
    if (!c.handsOver) {
      // The copy comes before the start: without it nothing was started.
      EXPECT_FALSE(std::filesystem::exists(copy()));
      continue;
    }
    const auto started = awaitApply();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].argv, applyArgv());
    // The helper lists what it holds in /proc/self/fd, so a descriptor leaked from the client
    // would appear here as a further number.
    EXPECT_EQ(started[0].descriptors, "0,1,2");
    EXPECT_EQ(modeOf(copy()), 0700u);
    EXPECT_EQ(contents(copy()), contents(locations_.helper));
    EXPECT_FALSE(std::filesystem::exists(locations_.cache / "zyl-update-helper.tmp"));
  }
}

TEST_F(InstallOnExitTest, ReplacesAnEarlierCopy) {
  // This script writes no line to helper-runs.tsv. If it were started in place of a fresh copy,
  // awaitApply would time out.
  writeFile(copy(), "#!/bin/sh\nexit 0\n");
  writeFile(locations_.cache / "zyl-update-helper.tmp", "left over");
  writeState("status\tready\nversion\t1.4.0\n");
  const auto updater = make();
  updater->setRequested(true);
  updater->installOnExit(true);
  const auto started = awaitApply();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(contents(copy()), contents(locations_.helper));
}

TEST_F(InstallOnExitTest, AnUnsafeCacheOrAMissingHelperFailsTheHandOver) {
  const auto cacheParent = locations_.cache.parent_path();
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"a world-writable cache", [&] { std::filesystem::permissions(locations_.cache, std::filesystem::perms(0777)); }},
      {"a group-writable cache", [&] { std::filesystem::permissions(locations_.cache, std::filesystem::perms(0770)); }},
      {"a cache that is a link",
       [&] {
         // The folder keeps its contents and stays reachable under the old path, so the link
         // itself is the only difference.
         std::filesystem::rename(locations_.cache, cacheParent / "elsewhere");
         std::filesystem::create_directory_symlink(cacheParent / "elsewhere", locations_.cache);
       }},
      {"a cache in a folder open to all",
       [&] { std::filesystem::permissions(cacheParent, std::filesystem::perms(0777)); }},
      {"a cache that is a file",
       [&] {
         std::filesystem::remove_all(locations_.cache);
         writeFile(locations_.cache, "x");
       }},
      {"no helper", [&] { std::filesystem::remove(locations_.helper); }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    // Undoes the previous row's damage, including changed modes, the link and the file in the
    // folder's place. The helper is put back below only if it is gone.
    std::filesystem::remove_all(cacheParent);
    std::filesystem::create_directories(locations_.cache);
    if (!std::filesystem::exists(locations_.helper)) std::filesystem::copy_file(ZYL_SCRIPTED_UPDATE_HELPER, locations_.helper);
    writeState("status\tready\nversion\t1.4.0\n");
    const auto updater = make();
    // Confirms a usable state before the damage, so the error expected afterwards can only come
    // from spoil and the hand-over.
    ASSERT_EQ(state(*updater).status, "ready");
    spoil();
    updater->setRequested(true);
    updater->installOnExit(true);
    EXPECT_EQ(state(*updater).status, "error");
    EXPECT_EQ(state(*updater).error, "operation_failed");
    EXPECT_EQ(updater->messageKey(), "desktop_update_error");
    EXPECT_TRUE(runs().empty());
  }
}

}  // namespace
}  // namespace zyl::player::test
