/*
 * Drives the client through whole refreshes, ticks and helper runs, and checks the published
 * state, the recorded helper starts and the files left on disk. A test first prepares files and
 * plans what the helper will do, then makes a client, since the preference and the schedule are
 * read during construction. Work done off the main queue is waited for with settle before results
 * are compared. Time moves by the waits given to tick, so a day's delay can be tested at once.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-player/update/tests/updater_fixture.hpp"

namespace zyl::player::test {
namespace {

// Each case gets a new client, so a latest version or an error from the case before cannot leak
// into the next. The expected values show where apply departs from the file, with 1.3.9 as the
// running version.
TEST_F(UpdaterTest, RefreshShowsTheHelpersStateFile) {
  struct Case {
    const char* name;
    std::string stateFile;
    std::string status;
    std::string latest;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"newer release available", "status\tavailable\nversion\t1.4.0\n", "available", "1.4.0", ""},
      {"available at the running version", "status\tavailable\nversion\t1.3.9\n", "current", "1.3.9", ""},
      {"available but older", "status\tavailable\nversion\t1.3.8\n", "current", "1.3.8", ""},
      {"ready and newer", "status\tready\nversion\t1.4.0\n", "ready", "1.4.0", ""},
      {"ready at the running version", "status\tready\nversion\t1.3.9\n", "idle", "1.3.9", ""},
      {"ready with two parts", "status\tready\nversion\t1.4\n", "idle", "1.4", ""},
      {"ready with a part that is no number", "status\tready\nversion\t1.4.x\n", "idle", "1.4.x", ""},
      {"ready without a version", "status\tready\n", "ready", "", ""},
      {"current before any check", "status\tcurrent\nversion\t1.3.9\n", "idle", "1.3.9", ""},
      {"the helper's own error", "status\terror\nerror\tnetwork\n", "error", "", "network"},
      {"no state file yet", "", "idle", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(locations_.cache / "state.tsv");
    if (!c.stateFile.empty()) writeState(c.stateFile);
    const auto updater = make();
    EXPECT_EQ(state(*updater).status, c.status);
    EXPECT_EQ(state(*updater).latest, c.latest);
    EXPECT_EQ(state(*updater).error, c.error);
    EXPECT_FALSE(state(*updater).busy);
  }
  EXPECT_TRUE(runs().empty());
}

// The first refresh shows the release without acting on it; the download belongs to the tick. The
// planned state file then takes the card to "ready".
TEST_F(UpdaterTest, AutomaticUpdatesDownloadAnAvailableReleaseOnTheNextTick) {
  writeAutomatic("1");
  writeState("status\tavailable\nversion\t1.4.0\n");
  plan("download", 0, {{"state.tsv", "status\tready\nversion\t1.4.0\n"}});
  const auto updater = make();
  EXPECT_EQ(state(*updater).status, "available");
  EXPECT_TRUE(runs().empty());

  tick(*updater);
  const auto started = runs();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].argv, expectedArgv("download"));
  EXPECT_EQ(state(*updater).status, "ready");
  EXPECT_EQ(updater->messageKey(), "desktop_update_ready");
}

TEST_F(UpdaterTest, AutomaticUpdatesDownloadNothingForTheRunningVersion) {
  writeAutomatic("1");
  writeState("status\tavailable\nversion\t1.3.9\n");
  const auto updater = make();
  // "current" appears here although no check has succeeded: apply turns an unchecked "current"
  // into "idle" first, and rewrites "available" afterwards. Swapping those two steps would make
  // this "idle".
  EXPECT_EQ(state(*updater).status, "current");
  EXPECT_EQ(updater->messageKey(), "desktop_update_current");
  tick(*updater);
  // The schedule may start a check; nothing is downloaded.
  for (const auto& run : runs()) EXPECT_EQ(run.argv.at(1), "check");
}

// A whole day passes with a release waiting and no schedule saved, the two things that would start
// a download or a check if automatic updates were on.
TEST_F(UpdaterTest, WithoutAutomaticUpdatesOnlyTheUserStartsOperations) {
  writeState("status\tavailable\nversion\t1.4.0\n");
  const auto updater = make();
  tick(*updater, 86'400s);
  tick(*updater);
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(state(*updater).status, "available");
}

// The state file says the same before and after; what changes is that a check has succeeded. A
// successful check saved by an earlier run would count as well, because loadSchedule fills
// checked_ from the file.
TEST_F(UpdaterTest, CurrentShowsOnlyAfterACheckOfThisRun) {
  writeState("status\tcurrent\nversion\t1.3.9\n");
  plan("check", 0, {{"state.tsv", "status\tcurrent\nversion\t1.3.9\n"}});
  const auto updater = make();
  EXPECT_EQ(state(*updater).status, "idle");

  updater->check();
  settle(*updater);
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].argv, expectedArgv("check"));
  EXPECT_EQ(state(*updater).status, "current");
  EXPECT_EQ(updater->messageKey(), "desktop_update_current");
}

TEST_F(UpdaterTest, AMalformedStateFileReadsAsEmptyAndKeepsTheLatestVersion) {
  writeState("status\tavailable\nversion\t1.4.0\n");
  const auto updater = make();
  ASSERT_EQ(state(*updater).latest, "1.4.0");
  std::string oversized = "status\terror\nversion\t2.0.0\n";
  // The padding brings the text to one byte over the limit of 16,384. Empty lines are skipped by
  // the parser, so the size alone makes this text unusable.
  oversized.resize(16'385, '\n');
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"three fields on a line", "status\terror\terror\nversion\t2.0.0\n"},
      {"a repeated key", "status\terror\nstatus\terror\nversion\t2.0.0\n"},
      {"16,385 bytes", oversized},
      {"invalid UTF-8", "status\terror\nerror\tnetwork\xC0\xAF\nversion\t2.0.0\n"},
  };
  // Each text also carries an error status or version 2.0.0, so a parser that kept the good lines
  // of a bad file would be caught by the expectations below.
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    writeState(text);
    tick(*updater);
    EXPECT_EQ(state(*updater).status, "idle");
    // apply replaces latest only when the file has a version, while status and error fall back to
    // their defaults on each refresh.
    EXPECT_EQ(state(*updater).latest, "1.4.0");
    EXPECT_EQ(state(*updater).error, "");
  }
}

TEST_F(UpdaterTest, AHelperThatCannotRunShowsUnavailableAndIsNeverStarted) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"not executable", [&] { std::filesystem::permissions(locations_.helper, std::filesystem::perms(0644)); }},
      {"missing", [&] { std::filesystem::remove(locations_.helper); }},
      {"a folder", [&] { std::filesystem::create_directory(locations_.helper); }},
      {"unknown installation", [&] { locations_.helper.clear(); }},
  };
  // The cases build on one another and must keep their order: the folder can be made at the
  // helper's path because the case before removed the file there. A folder usually has execute
  // bits too, so testing those bits alone would not tell it from a program.
  for (const auto& [name, breakHelper] : cases) {
    SCOPED_TRACE(name);
    breakHelper();
    plan("check", 0, {{"state.tsv", "status\tcurrent\n"}});
    const auto updater = make();
    EXPECT_EQ(state(*updater).status, "error");
    EXPECT_EQ(state(*updater).error, "helper_missing");
    EXPECT_EQ(updater->messageKey(), "desktop_update_unavailable");
    updater->check();
    settle(*updater);
    updater->start("download");
    settle(*updater);
    EXPECT_EQ(state(*updater).error, "helper_missing");
    EXPECT_TRUE(runs().empty());
  }
}

TEST_F(UpdaterTest, TheHelperHoldsOnlyTheNullDeviceAsItsDescriptors) {
  // Like the single-instance lock: a descriptor without close-on-exec.
  platform::UniqueFd lock(::open((root_.path() / "frontend.lock").c_str(), O_RDWR | O_CREAT, 0600));
  int pipe[2];
  // Plain pipe, like the open above, leaves close-on-exec unset, so these descriptors would reach
  // the helper if its launch did not keep them out.
  ASSERT_EQ(::pipe(pipe), 0);
  platform::UniqueFd reading(pipe[0]);
  platform::UniqueFd writing(pipe[1]);
  ASSERT_TRUE(lock);
  plan("check", 0, {{"state.tsv", "status\tcurrent\n"}});
  // The empty version also tests the replacement by "0.0.0", seen in the arguments at the end.
  const auto updater = make("");
  updater->check();
  settle(*updater);
  const auto started = runs();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].descriptors, "0,1,2");
  EXPECT_TRUE(started[0].standardOnNull);
  EXPECT_EQ(started[0].argv, expectedArgv("check", "0.0.0"));
}

TEST_F(UpdaterTest, CheckOutcomesAndTheScheduleTheyLeave) {
  struct Case {
    const char* name;
    std::string stateFile;  // what the helper writes, empty for nothing
    int exitStatus;
    std::string status;
    std::string error;
    UpdateCheckSchedule schedule;
  };
  // The fields are the last success, the last attempt and the count of failures. Time stands still
  // during settle, so a check that succeeds records kStart twice.
  const UpdateCheckSchedule success{kStart, kStart, 0};
  const UpdateCheckSchedule failure{0, kStart, 1};
  // Exit status and state file are judged together. A failing exit overrides a file that says
  // "current", but an error word the helper wrote itself is kept. "ready" after a check shows on
  // the card and still counts as a failure in the schedule.
  const std::vector<Case> cases = {
      {"current", "status\tcurrent\nversion\t1.3.9\n", 0, "current", "", success},
      {"available", "status\tavailable\nversion\t1.4.0\n", 0, "available", "", success},
      {"ready counts as no success", "status\tready\nversion\t1.4.0\n", 0, "ready", "", failure},
      {"exit 1 without a report", "", 1, "error", "operation_failed", failure},
      {"exit 1 with a report", "status\terror\nerror\tnetwork\n", 1, "error", "network", failure},
      {"exit 2 over a current state", "status\tcurrent\nversion\t1.3.9\n", 2, "error", "operation_failed", failure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the saved schedule away, so that failures do not add up from case to case. It also
    // makes the check create the folders again, whose modes are tested below.
    std::filesystem::remove_all(locations_.preferences.parent_path());
    std::filesystem::remove(locations_.cache / "state.tsv");
    plan("check", c.exitStatus, c.stateFile.empty() ? std::map<std::string, std::string>{}
                                                     : std::map<std::string, std::string>{{"state.tsv", c.stateFile}});
    const auto updater = make();
    updater->check();
    settle(*updater);
    EXPECT_EQ(state(*updater).status, c.status);
    EXPECT_EQ(state(*updater).error, c.error);
    EXPECT_EQ(contents(locations_.schedule()), c.schedule.encoded());
    EXPECT_EQ(modeOf(locations_.schedule()), 0600u);
    EXPECT_EQ(modeOf(locations_.preferences.parent_path()), 0700u);
    EXPECT_EQ(modeOf(locations_.preferences.parent_path().parent_path()), 0700u);
    EXPECT_FALSE(std::filesystem::exists(locations_.schedule().string() + ".tmp"));
  }
}

// Each wait is tested from both sides, one second short and then exactly due: 60 s after the first
// failure, 300 s after the second and 86,400 s after the third.
TEST_F(UpdaterTest, FailedAutomaticChecksBackOffThenADailyRhythmFollowsASuccess) {
  writeAutomatic("1");
  plan("check", 1);
  const auto updater = make();
  const auto checksAfter = [&](platform::Nanoseconds wait) {
    tick(*updater, wait);
    return runs().size();
  };
  // The never-saved schedule is due at once; each failure waits longer.
  EXPECT_EQ(checksAfter(1s), 1u);
  EXPECT_EQ(contents(locations_.schedule()), (UpdateCheckSchedule{0, kStart + 1, 1}.encoded()));
  EXPECT_EQ(checksAfter(59s), 1u);
  EXPECT_EQ(checksAfter(1s), 2u);
  EXPECT_EQ(checksAfter(299s), 2u);
  EXPECT_EQ(checksAfter(1s), 3u);
  EXPECT_EQ(checksAfter(86'399s), 3u);
  plan("check", 0, {{"state.tsv", "status\tcurrent\nversion\t1.3.9\n"}});
  EXPECT_EQ(checksAfter(1s), 4u);
  // The sum of the waits so far: the first tick at 1 s, then 60, 300 and 86,400, which is kStart +
  // 86,761.
  const std::uint64_t succeeded = kStart + 1 + 60 + 300 + 86'400;
  EXPECT_EQ(contents(locations_.schedule()), (UpdateCheckSchedule{succeeded, succeeded, 0}.encoded()));
  EXPECT_EQ(state(*updater).status, "current");
  // A success starts a daily rhythm: nothing after 86,399 s, the next check one second later.
  EXPECT_EQ(checksAfter(86'399s), 4u);
  EXPECT_EQ(checksAfter(1s), 5u);
}

// Starts from a saved count of three and lets one more check fail: the attempt time moves on to
// kStart, the count stays.
TEST_F(UpdaterTest, FailuresStopCountingAtThree) {
  writeFile(locations_.schedule(), UpdateCheckSchedule{0, kStart - 100'000, 3}.encoded());
  plan("check", 1);
  const auto updater = make();
  updater->check();
  settle(*updater);
  EXPECT_EQ(contents(locations_.schedule()), (UpdateCheckSchedule{0, kStart, 3}.encoded()));
}

TEST_F(UpdaterTest, AnUnusableScheduleStopsAutomaticChecksUntilAManualCheckSaves) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"rejected text", [&] { writeFile(locations_.schedule(), "attempted\t1\nchecked\t0\nfailures\t4\nschema\t1\n"); }},
      {"16,385 bytes", [&] { writeFile(locations_.schedule(), std::string(16'385, '\n')); }},
      {"a folder", [&] { std::filesystem::create_directories(locations_.schedule()); }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(locations_.preferences.parent_path());
    // Empties the record of helper starts, so that the counts below begin at zero for each case.
    std::filesystem::remove(locations_.cache / "helper-runs.tsv");
    writeAutomatic("1");
    spoil();
    plan("check", 0, {{"state.tsv", "status\tcurrent\nversion\t1.3.9\n"}});
    const auto updater = make();
    EXPECT_EQ(state(*updater).status, "error");
    EXPECT_EQ(state(*updater).error, "metadata");
    tick(*updater);
    // A day later a check would be due under a usable schedule; none may start while the saved one
    // could not be read.
    tick(*updater, 86'400s);
    EXPECT_TRUE(runs().empty());

    // The save renames a file onto this path, which cannot replace a folder. The other two spoiled
    // schedules are plain files and are simply overwritten.
    if (std::filesystem::is_directory(locations_.schedule())) std::filesystem::remove(locations_.schedule());
    updater->check();
    settle(*updater);
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(state(*updater).status, "current");
    EXPECT_EQ(state(*updater).error, "");
    // parse throws on text it rejects, so this also proves that the saved file can be read at the
    // next start.
    const auto saved = UpdateCheckSchedule::parse(contents(locations_.schedule()));
    EXPECT_EQ(saved.failures, 0u);
    // Automatic checks are back: one is due exactly a day after the manual success.
    tick(*updater, 86'400s);
    EXPECT_EQ(runs().size(), 2u);
  }
}

TEST_F(UpdaterTest, ASaveThatFailsShowsMetadataUntilOneSucceeds) {
  // A file where the schedule's folder belongs.
  locations_.preferences = root_.path() / "blocker" / "com.zyl.stream" / "automatic-updates";
  writeFile(root_.path() / "blocker", "x");
  plan("check", 0, {{"state.tsv", "status\tcurrent\nversion\t1.3.9\n"}});
  const auto updater = make();
  // Opening a path below a plain file fails with ENOTDIR, which readSmallFile counts as missing.
  // The client therefore starts without an error, and the trouble shows at the first save.
  EXPECT_EQ(state(*updater).status, "idle");
  updater->check();
  settle(*updater);
  EXPECT_EQ(runs().size(), 1u);  // a failed save does not hold the check back
  // The helper reported "current", but scheduleError_ is applied after the helper's report and
  // wins.
  EXPECT_EQ(state(*updater).status, "error");
  EXPECT_EQ(state(*updater).error, "metadata");

  std::filesystem::remove(root_.path() / "blocker");
  updater->check();
  settle(*updater);
  EXPECT_EQ(runs().size(), 2u);
  EXPECT_EQ(state(*updater).status, "current");
  EXPECT_EQ(contents(locations_.schedule()), (UpdateCheckSchedule{kStart, kStart, 0}.encoded()));
}

// No helper is started by this client: the "downloading" status comes from the state file, and
// each tick reads the two sizes again.
TEST_F(UpdaterTest, DownloadProgressFollowsThePartialPackage) {
  writeState("status\tdownloading\nversion\t1.4.0\n");
  const auto updater = make();
  const auto progressWith = [&](const std::optional<std::string>& bytes, std::optional<std::uintmax_t> partSize) {
    std::filesystem::remove(locations_.cache / "feed.tsv");
    std::filesystem::remove(locations_.cache / "package.part");
    if (bytes) writeFile(locations_.cache / "feed.tsv", "version\t1.4.0\nbytes\t" + *bytes + "\n");
    if (partSize) {
      writeFile(locations_.cache / "package.part", "");
      // Sets the length without writing content; the size is what the progress is worked out from.
      std::filesystem::resize_file(locations_.cache / "package.part", *partSize);
    }
    tick(*updater);
    return state(*updater).progress;
  };
  struct Case {
    std::optional<std::string> bytes;
    std::optional<std::uintmax_t> partSize;
    std::optional<int> progress;  // none: unchanged
  };
  // Progress is size times 100 divided by the total, rounded down: 999 of 1000 gives 99, and 1500
  // of 1000 gives 150, cut to 100. An empty package counts as 0, while a missing one leaves the
  // progress alone. Totals that decimalValue refuses, among them 18446744073709551616, one more
  // than 64 bits hold, also change nothing.
  const std::vector<Case> cases = {
      {"1000", 250, 25},
      {"1000", 1500, 100},
      {"1000", 0, 0},
      {"1000", 999, 99},
      {"18446744073709551615", 1'000'000, 0},
      {"0", 250, std::nullopt},
      {"+1000", 250, std::nullopt},
      {"-1000", 250, std::nullopt},
      {"1000 ", 250, std::nullopt},
      {"18446744073709551616", 250, std::nullopt},
      {std::nullopt, 250, std::nullopt},
      {"1000", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.value_or("no feed") + " / " + (c.partSize ? std::to_string(*c.partSize) : "no package"));
    // Sets a known 33 first (330 × 100 / 1000), so that "unchanged" can be told apart from a reset
    // to 0.
    ASSERT_EQ(progressWith("1000", 330), 33);
    EXPECT_EQ(progressWith(c.bytes, c.partSize), c.progress.value_or(33));
  }
  EXPECT_EQ(state(*updater).status, "downloading");
  EXPECT_EQ(updater->messageKey(), "desktop_update_downloading");
}

// The comparison is exact, so even a "1" followed by a newline, as a text editor would save it,
// reads as off.
TEST_F(UpdaterTest, ThePreferenceFileIsOnOnlyWhenItHoldsExactlyOne) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {"1", true}, {"1\n", false}, {"0", false}, {"true", false}, {"", false}, {std::nullopt, false},
  };
  for (const auto& [text, on] : cases) {
    SCOPED_TRACE(text.value_or("missing"));
    std::filesystem::remove(locations_.preferences);
    if (text) writeAutomatic(*text);
    EXPECT_EQ(make()->automatic(), on);
  }
}

TEST_F(UpdaterTest, SetAutomaticWritesOneByteOnlyWhenTheChoiceChanges) {
  const auto updater = make();
  updater->setAutomatic(false);
  // Off is already the default, so the call returns before it creates a folder or a file.
  EXPECT_FALSE(std::filesystem::exists(locations_.preferences));

  updater->setAutomatic(true);
  EXPECT_TRUE(updater->automatic());
  EXPECT_EQ(contents(locations_.preferences), "1");
  EXPECT_EQ(modeOf(locations_.preferences), 0600u);
  EXPECT_EQ(modeOf(locations_.preferences.parent_path()), 0700u);
  struct stat before{};
  ASSERT_EQ(::stat(locations_.preferences.c_str(), &before), 0);
  updater->setAutomatic(true);
  struct stat after{};
  ASSERT_EQ(::stat(locations_.preferences.c_str(), &after), 0);
  // A write makes a new file beside the old one and renames it into place, which would give the
  // path another inode number. The same number proves that the second call wrote nothing.
  EXPECT_EQ(before.st_ino, after.st_ino);

  updater->setRequested(true);
  updater->setAutomatic(false);
  EXPECT_EQ(contents(locations_.preferences), "0");
  EXPECT_FALSE(updater->automatic());
  EXPECT_FALSE(updater->requested());
}

// createPrivateFolder throws before the choice is changed in memory, so the client and the disk
// still agree that automatic updates are off.
TEST_F(UpdaterTest, SetAutomaticThrowsWhenAFileStandsWhereTheFolderBelongs) {
  locations_.preferences = root_.path() / "blocker" / "com.zyl.stream" / "automatic-updates";
  writeFile(root_.path() / "blocker", "x");
  const auto updater = make();
  updater->setRequested(true);
  EXPECT_THROW(updater->setAutomatic(true), std::system_error);
  EXPECT_FALSE(updater->automatic());
  EXPECT_TRUE(updater->requested());
}

// The preference is still read in review mode, since the constructor does that in either mode.
// Checks, downloads, changes of the choice and the passing of a day must leave no trace.
TEST_F(UpdaterTest, ReviewModeStaysInert) {
  writeState("status\tavailable\nversion\t1.4.0\n");
  writeAutomatic("1");
  plan("check", 0, {{"state.tsv", "status\tcurrent\n"}});
  const auto updater = make("1.3.9", true);
  EXPECT_TRUE(updater->automatic());
  updater->check();
  updater->start("download");
  updater->setAutomatic(false);
  settle(*updater);
  tick(*updater, 86'400s);
  // The state file offers 1.4.0, so a single refresh would already make this differ from the
  // default state.
  EXPECT_EQ(state(*updater), DesktopUpdater::State{});
  EXPECT_TRUE(updater->automatic());
  EXPECT_EQ(contents(locations_.preferences), "1");
  EXPECT_TRUE(runs().empty());
}

TEST_F(UpdaterTest, ARunningHelperShowsItsOperationAndBlocksASecond) {
  writeState("status\tavailable\nversion\t1.4.0\n");
  plan("download", 0, {{"state.tsv", "status\tready\nversion\t1.4.0\n"}});
  const auto hold = locations_.cache / "helper-plan" / "download" / "hold";
  // The helper stops at this FIFO until the other end is opened, which keeps it running for as
  // long as the test needs. The FIFO must exist before the download starts.
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  const auto updater = make();
  updater->start("download");
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  // busy is set by work that returns to the main queue, so the loop must run that queue itself.
  // settle would not do here, as it waits for the helper to finish. The deadline turns a helper
  // that does not start into a failure instead of a hang.
  while (!state(*updater).busy) {
    queue_.runPending();
    std::this_thread::sleep_for(200us);
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the helper did not start";
  }
  // The file still says "available"; while busy, the status follows the operation.
  EXPECT_EQ(state(*updater).status, "downloading");
  EXPECT_EQ(state(*updater).latest, "1.4.0");
  // Both calls must be refused: a second download would run beside the first, and a check would
  // also save a schedule.
  updater->start("download");
  updater->check();
  EXPECT_FALSE(updater->settled());

  platform::UniqueFd release(::open(hold.c_str(), O_WRONLY | O_CLOEXEC));  // meets the helper's end
  release.reset();
  settle(*updater);
  // Counted after everything has settled, so a second start that was merely delayed would show up
  // too.
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_FALSE(state(*updater).busy);
  EXPECT_EQ(state(*updater).status, "ready");
  EXPECT_FALSE(std::filesystem::exists(locations_.schedule()));  // the refused check saved nothing
}

}  // namespace
}  // namespace zyl::player::test
