/*
 * Starts real processes through the workspace and checks how they are found, signalled, reaped and
 * reported when they cannot start. Desktop entries go to a data folder shared by the whole
 * process, while executables and ready markers live in a folder owned by each test. The fixture's
 * open() waits for the helper's marker file, so a signal sent afterwards meets a process that has
 * already set its SIGTERM handling. Processes end asynchronously, so the tests poll for the end
 * instead of asserting it at once.
 */
#include "platform/launcher/application_workspace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// GIO reads the XDG folders once per process: one data folder for all tests.
const fs::path& dataHome() {
  // Function statics are initialised once: the first call makes the folder and sets the variable,
  // later calls only return the path. SetUp() calls this even for tests that write no entry, so
  // the variable is in place before GIO first looks.
  static const test::TempFolder folder;
  static const bool set = ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1) == 0;
  EXPECT_TRUE(set);
  return folder.path();
}

// The condition is tested before the deadline, so one that already holds returns without sleeping
// and even a zero limit tests it once.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The stream is a temporary, so the text is flushed and the file closed before the permissions
// change. The default grants no execute bit, which the plain.txt case below depends on.
void writeFile(const fs::path& path, const std::string& text, fs::perms permissions = fs::perms::owner_read |
                                                                                         fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, permissions);
}

// The helper's path is a string literal macro joined to its neighbours at compile time. With
// "--ignore-term" the Exec line is that path, a space and the flag.
fs::path desktopEntry(const std::string& name, const std::string& arguments = "") {
  const auto path = dataHome() / "applications" / (name + ".desktop");
  writeFile(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" ZYL_LAUNCHER_TEST_APP " " +
                      arguments + "\n");
  return path;
}

// What the completion delivered. Both members stay empty if it never ran, so a test that asserts
// either one fails then too.
struct Opened {
  ApplicationHandle handle;
  std::optional<DomainError> error;
};

class LauncherTest : public testing::Test {
 protected:
  void SetUp() override { dataHome(); }

  // Opens the application and waits until it is ready for signals.
  Opened open(const fs::path& application) {
    // The counter gives each start its own marker (ready-1, ready-2), so a second wait in one test
    // cannot be satisfied by the file of the first.
    const auto ready = temp.path() / ("ready-" + std::to_string(++opened));
    const test::ScopedEnvironment marker("ZYL_TEST_APP_READY", ready.string());
    Opened result;
    // The completion writes to a local by reference and the result is read right after the call,
    // so the tests count on it running before openApplication() returns.
    workspace.openApplication(application, [&](ApplicationHandle handle, std::optional<DomainError> error) {
      result = {std::move(handle), std::move(error)};
    });
    // Without a handle no process will write the marker; a failed start returns its error without
    // waiting out the ten seconds.
    if (result.handle) {
      EXPECT_TRUE(eventually([&] { return fs::exists(ready); })) << application;
    }
    return result;
  }

  test::TempFolder temp;
  SystemMacApplicationWorkspace workspace;
  int opened = 0;
};

TEST_F(LauncherTest, DesktopEntryOpensIsFoundRunningAndEndsOnSigterm) {
  const auto entry = desktopEntry("zyl-launcher-sleeper");
  EXPECT_EQ(applicationIdentifier(entry), "zyl-launcher-sleeper.desktop");
  // Nothing may be found before the start, or the positive lookups below would prove nothing about
  // this launch.
  EXPECT_FALSE(workspace.runningApplication("zyl-launcher-sleeper.desktop"));

  auto opened = open(entry);
  ASSERT_TRUE(opened.handle) << (opened.error ? opened.error->description : "");
  EXPECT_FALSE(opened.handle->isTerminated());
  EXPECT_TRUE(workspace.runningApplication("zyl-launcher-sleeper.desktop"));
  // The same process must be found by the entry's identifier and by the entry's canonical path.
  EXPECT_TRUE(workspace.runningApplication(fs::canonical(entry).string()));

  EXPECT_TRUE(opened.handle->terminate());
  EXPECT_TRUE(eventually([&] { return opened.handle->isTerminated(); }));
  // Once the process has ended there is nothing left to signal, and terminate() reports that with
  // false.
  EXPECT_FALSE(opened.handle->terminate());
  EXPECT_TRUE(eventually([&] { return !workspace.runningApplication("zyl-launcher-sleeper.desktop"); }));
}

TEST_F(LauncherTest, AnEntryThatIgnoresSigtermIsForcedToEnd) {
  auto opened = open(desktopEntry("zyl-launcher-stubborn", "--ignore-term"));
  ASSERT_TRUE(opened.handle);
  EXPECT_TRUE(opened.handle->terminate());
  // That a process stays alive cannot be polled for, so a fixed pause gives SIGTERM time to act.
  // terminate() was true above although the process lives on: it tells that the request was made,
  // not that it was obeyed.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(opened.handle->isTerminated());
  EXPECT_TRUE(opened.handle->forceTerminate());
  EXPECT_TRUE(eventually([&] { return opened.handle->isTerminated(); }));
}

TEST_F(LauncherTest, ExecutableStartsInItsOwnSessionAndIsReaped) {
  const auto executable = temp.path() / "helper";
  fs::copy_file(ZYL_LAUNCHER_TEST_APP, executable);
  const auto identifier = applicationIdentifier(executable);
  // An executable's identifier is its canonical path. This is an ASSERT because the optional is
  // dereferenced below.
  ASSERT_EQ(identifier, fs::canonical(executable).string());

  auto opened = open(executable);
  ASSERT_TRUE(opened.handle);
  // A second handle to the same process, obtained by lookup. Ending the process through it must
  // show in both handles.
  const auto running = workspace.runningApplication(*identifier);
  ASSERT_TRUE(running);
  EXPECT_TRUE(running->terminate());
  EXPECT_TRUE(eventually([&] { return opened.handle->isTerminated(); }));
  EXPECT_TRUE(running->isTerminated());

  // A second one whose handle goes away first is reaped all the same.
  auto second = open(executable);
  ASSERT_TRUE(second.handle);
  // Finds the process by the target of /proc/<pid>/exe. The helper was copied into this test's own
  // folder, so other tests' helpers do not match, and the error_code overload turns unreadable
  // links into an empty path instead of an exception.
  const pid_t pid = [&] {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code error;
      if (fs::read_symlink(entry.path() / "exe", error) == fs::canonical(executable)) {
        return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
      }
    }
    return pid_t{-1};
  }();
  // Must stop the test when nothing was found: kill() with -1 would signal every process the user
  // may signal.
  ASSERT_GT(pid, 0);
  // A session leader's session id equals its own pid.
  EXPECT_EQ(::getsid(pid), pid);
  // With the handle gone, the signal has to be sent by pid, and reaping cannot depend on anyone
  // holding a handle.
  second.handle.reset();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // A zombie would still accept signal 0.
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }));
}

TEST_F(LauncherTest, OnlyEntriesAndExecutableFilesAreApplications) {
  writeFile(temp.path() / "Upper.DESKTOP", "[Desktop Entry]\nType=Application\nName=U\nExec=/bin/true\n");
  writeFile(temp.path() / "plain.txt", "text");
  writeFile(temp.path() / "tool", "#!/bin/true\n", fs::perms::owner_all);
  // A folder with the right suffix shows that the name alone does not make an application.
  fs::create_directories(temp.path() / "folder.desktop");
  const std::pair<const char*, bool> cases[] = {
      {"Upper.DESKTOP", true}, {"tool", true}, {"plain.txt", false}, {"folder.desktop", false}, {"missing", false},
  };
  // Both functions must agree on each path: whatever is an application has an identifier, and
  // nothing else has one.
  for (const auto& [name, application] : cases) {
    EXPECT_EQ(isApplicationPath(temp.path() / name), application) << name;
    EXPECT_EQ(applicationIdentifier(temp.path() / name).has_value(), application) << name;
  }
  // An entry outside the applications folders is known by its path.
  EXPECT_EQ(applicationIdentifier(temp.path() / "Upper.DESKTOP"), (temp.path() / "Upper.DESKTOP").string());
}

TEST_F(LauncherTest, FailuresComeBackAsErrors) {
  // The suffix is right but the file has no [Desktop Entry] group, so the failure comes from its
  // contents.
  writeFile(temp.path() / "broken.desktop", "not an entry\n");
  Opened broken = open(temp.path() / "broken.desktop");
  EXPECT_FALSE(broken.handle);
  ASSERT_TRUE(broken.error);
  EXPECT_FALSE(broken.error->description.empty());

  std::optional<DomainError> urlError;
  workspace.openURL("zyl-no-such-scheme://open", [&](ApplicationHandle, std::optional<DomainError> error) {
    urlError = std::move(error);
  });
  EXPECT_TRUE(urlError);
}

// The surroundings are built up step by step: first nothing, then only the home folder, then also
// a program on PATH, which takes precedence over the folder.
TEST_F(LauncherTest, SteamClientOnThePathOrInTheHomeFolder) {
  const auto bin = temp.path() / "bin";
  const auto home = temp.path() / "home";
  fs::create_directories(home);
  // PATH is replaced as a whole, by a folder that does not exist yet, so a client installed on the
  // machine cannot be picked up.
  const test::ScopedEnvironment path("PATH", bin.string());
  const test::ScopedEnvironment homeVariable("HOME", home.string());
  EXPECT_FALSE(steamClientLocation());
  fs::create_directories(home / ".local/share/Steam");
  EXPECT_EQ(steamClientLocation(), home / ".local/share/Steam");
  fs::create_directories(bin);
  fs::copy_file(ZYL_LAUNCHER_TEST_APP, bin / "steam");
  EXPECT_EQ(steamClientLocation(), bin / "steam");

  EXPECT_FALSE(steamClientRunning());
  auto steam = open(bin / "steam");
  ASSERT_TRUE(steam.handle);
  EXPECT_TRUE(steamClientRunning());
  steam.handle->forceTerminate();
  EXPECT_TRUE(eventually([&] { return steam.handle->isTerminated(); }));
}

}  // namespace
}  // namespace zyl::platform
