/*
 * Drives an application session through prepare, launch, stop and reportFailure against a scripted
 * workspace, and checks the published states beside the error given to the completion. An open
 * call stays pending until the test completes it, so stop can be placed before or after the
 * result. Calls made from another thread wait in a test main queue until runPending, and the
 * exit-timeout test also moves a test clock. The fixture records the states in the order its
 * observer receives them.
 */
#include "stream-host/service/application_session.hpp"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/service/tests/fake_workspace.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = MacApplicationSessionState;
using test::FakeHandle;
using test::FakeWorkspace;

// Tells a completion that was not called from one called without an error: both leave `error`
// empty, and only `done` differs.
struct Outcome {
  bool done = false;
  std::optional<platform::DomainError> error;
};

class ApplicationSessionTest : public testing::Test {
 protected:
  ApplicationSessionTest() {
    // The expected state texts are English, so the language is fixed before a test makes the
    // session publish anything.
    HostLocalization::select(HostLanguagePreference::english);
    session->setOnState([this](const State& state) { states.push_back(state); });
  }

  // A helper file at `name` in the temp folder.
  std::string helperFile(const std::string& name, fs::perms permissions = fs::perms::owner_read) {
    const auto path = folder.path() / name;
    std::ofstream(path) << "[Desktop Entry]\n";
    // Set once the file is written and closed. The default leaves only owner read, so the tests
    // that open a helper also show that it needs no execute bit.
    fs::permissions(path, permissions);
    return path.string();
  }

  MacApplicationSettings settingsFor(const std::string& path, MacApplicationFinishBehavior behavior =
                                                                  MacApplicationFinishBehavior::closeIfLaunched) {
    // In order: path, identifier, no display name, finish behavior, and an exit timeout of 5
    // seconds. Without a display name the opening texts use the file name without its extension,
    // such as "helper".
    return {path, "helper.desktop", std::nullopt, behavior, 5};
  }

  MacApplicationSession::Completion record(Outcome& outcome) {
    // Holds the outcome by reference, so the outcome must outlive any call of this completion.
    return [&outcome](std::optional<platform::DomainError> error) {
      outcome.done = true;
      outcome.error = std::move(error);
    };
  }

  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.path().string()};
  // Declared before the session, so the queue exists when the session is created and is destroyed
  // after the fixture lets go of it.
  platform::TestMainQueue main;
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  std::shared_ptr<MacApplicationSession> session = MacApplicationSession::create(workspace);
  std::vector<State> states;
};

TEST_F(ApplicationSessionTest, EmptyHelperPathIsIdleAndSucceeds) {
  Outcome outcome;
  // Default settings carry no path. The completion runs before prepare returns, and idle is
  // published to the observer although the session was idle already.
  session->prepare("desktop", MacApplicationSettings{}, record(outcome));
  EXPECT_TRUE(outcome.done);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(states, std::vector<State>{State::idle()});
  EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(ApplicationSessionTest, UnusableHelpersFailWithTheSameTextInStateAndError) {
  struct Case {
    std::string path;
    std::optional<std::string> identifier;
    std::optional<std::string> name;
    const char* text;
  };
  // Each row misses one requirement: the wrong extension, no such file, an empty identifier, an
  // absent identifier. The text uses the display name when there is one, else the file name
  // without its extension. An empty name still counts as present, which is why the last text has
  // two spaces in a row.
  const Case cases[] = {
      {helperFile("notes.txt"), "helper.desktop", std::nullopt, "Preparation application notes is unavailable"},
      {(folder.path() / "missing.desktop").string(), "helper.desktop", std::nullopt,
       "Preparation application missing is unavailable"},
      {helperFile("Helper.desktop"), "", "My helper", "Preparation application My helper is unavailable"},
      {helperFile("Other.desktop"), std::nullopt, "", "Preparation application  is unavailable"},
  };
  // One session serves all rows, so a failed state must not block the next prepare.
  for (const auto& c : cases) {
    Outcome outcome;
    session->prepare("desktop", {c.path, c.identifier, c.name, MacApplicationFinishBehavior::leaveRunning, 5},
                     record(outcome));
    ASSERT_TRUE(outcome.error) << c.path;
    EXPECT_EQ(*outcome.error, (platform::DomainError{"ZYLApplicationLifecycle", 1, c.text}));
    EXPECT_EQ(session->state(), State::failed(c.text));
  }
  EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(ApplicationSessionTest, OpensAnOwnedHelperAndClosesItOnStop) {
  const auto path = helperFile("HELPER.DESKTOP");  // the extension's case does not matter
  Outcome outcome;
  session->prepare("desktop", settingsFor(path), record(outcome));
  // prepare has returned with the open still pending: the state already names the helper, but the
  // completion has to wait for the workspace.
  EXPECT_EQ(session->state(), State::preparing("HELPER"));
  ASSERT_EQ(workspace->opened, std::vector<std::string>{path});
  EXPECT_FALSE(outcome.done);

  const auto helper = std::make_shared<FakeHandle>();
  // Nothing was running under this identifier before, so the returned handle makes the helper the
  // session's own, and closeIfLaunched lets stop end it.
  workspace->complete(helper);
  EXPECT_TRUE(outcome.done);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(session->state(), State::active("HELPER was opened by ZYL"));
  EXPECT_EQ(session->state().label(), "Active · HELPER was opened by ZYL");

  bool stopped = false;
  // This handle ends as soon as terminate is called, so stop finishes before it returns, with no
  // clock or queue step.
  session->stop([&] { stopped = true; });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(helper->terminateCalls, 1);
  // With no display name set, the cleaning state uses a general text rather than the file's name.
  // The exit-timeout test sets a name and sees "Helper" there instead.
  EXPECT_EQ(states, (std::vector<State>{State::preparing("HELPER"), State::active("HELPER was opened by ZYL"),
                                        State::cleaning("preparation application"), State::idle()}));
}

TEST_F(ApplicationSessionTest, AHelperAlreadyRunningIsLeftRunning) {
  const auto running = std::make_shared<FakeHandle>();
  // Registered under the identifier from the settings before prepare is called. This makes the
  // helper somebody else's, so even closeIfLaunched must not end it at stop.
  workspace->running["helper.desktop"] = running;
  Outcome outcome;
  session->prepare("desktop", settingsFor(helperFile("helper.desktop")), record(outcome));
  workspace->complete(nullptr);  // opening it again returns nothing new
  EXPECT_EQ(session->state(), State::active("helper was already running"));
  EXPECT_FALSE(outcome.error);

  session->stop({});
  EXPECT_EQ(session->state(), State::idle());
  EXPECT_EQ(running->terminateCalls, 0);
}

TEST_F(ApplicationSessionTest, OpenFailures) {
  const auto path = helperFile("helper.desktop");
  Outcome failed;
  session->prepare("desktop", settingsFor(path), record(failed));
  // An error from the workspace passes through with its own domain, code and text. Only a missing
  // handle without an error, as in the second half, gets the session's domain and code 1.
  workspace->complete(nullptr, platform::DomainError{"g-exec-error-quark", 8, "Failed to execute child process"});
  EXPECT_EQ(session->state(), State::failed("Failed to execute child process"));
  EXPECT_EQ(failed.error, (platform::DomainError{"g-exec-error-quark", 8, "Failed to execute child process"}));

  Outcome nothing;
  session->prepare("desktop", settingsFor(path), record(nothing));
  workspace->complete(nullptr);
  EXPECT_EQ(session->state(), State::failed("Preparation application helper could not be opened"));
  EXPECT_EQ(nothing.error,
            (platform::DomainError{"ZYLApplicationLifecycle", 1, "Preparation application helper could not be opened"}));
}

TEST_F(ApplicationSessionTest, StopDuringTheOpenVoidsItsLateResult) {
  Outcome outcome;
  session->prepare("desktop", settingsFor(helperFile("helper.desktop")), record(outcome));
  bool stopped = false;
  // The open is still pending, so there is no handle to terminate and stop finishes at once.
  session->stop([&] { stopped = true; });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(session->state(), State::idle());
  const auto statesBefore = states.size();

  const auto late = std::make_shared<FakeHandle>();
  workspace->complete(late);
  // The voided result does not reach the completion either, so a caller of prepare can't count on
  // being answered once stop has been called.
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(states.size(), statesBefore);
  // The late helper is not the session's: a later stop does not close it.
  session->stop({});
  EXPECT_EQ(late->terminateCalls, 0);
}

TEST_F(ApplicationSessionTest, AHelperThatIgnoresTerminateIsForcedAfterTheExitTimeout) {
  // In place before stop starts to wait, so the exit timeout is measured on test time and not on
  // real seconds.
  platform::ScopedTestClock clock;
  auto settings = settingsFor(helperFile("helper.desktop"));
  settings.exitTimeout = 3;
  settings.helperName = "Helper";
  session->prepare("desktop", settings, {});
  // This handle accepts terminate but does not end, which leaves the force call as the only way
  // for stop to finish.
  const auto helper = std::make_shared<FakeHandle>(false);
  workspace->complete(helper);

  bool stopped = false;
  session->stop([&] { stopped = true; });
  EXPECT_EQ(session->state(), State::cleaning("Helper"));
  EXPECT_EQ(helper->terminateCalls, 1);
  int checks = 0;
  while (!stopped && checks < 40) {
    // One pass is one check: 30 passes of 100 ms make up the 3 s timeout. The check's work reaches
    // the queue from another thread some real time after the clock moves, so the inner loop waits
    // up to 5 s for it before the queue is run. The limit of 40 passes ends the test if the
    // session does not stop.
    clock.advance(100ms);
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (main.pendingCount() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    main.runPending();
    ++checks;
    // Passes 1 to 29 stand for 0.1 s to 2.9 s, when the helper must still be left time to end by
    // itself.
    if (checks < 30) {
      EXPECT_EQ(helper->forceCalls, 0) << checks;
    }
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(checks, 30);  // the check at 3.0 s forces it
  EXPECT_EQ(helper->forceCalls, 1);
  EXPECT_EQ(session->state(), State::idle());
}

TEST_F(ApplicationSessionTest, ZeroExitTimeoutForcesAtTheFirstCheck) {
  auto settings = settingsFor(helperFile("helper.desktop"));
  settings.exitTimeout = 0;
  session->prepare("desktop", settings, {});
  const auto helper = std::make_shared<FakeHandle>(false);
  workspace->complete(helper);
  bool stopped = false;
  session->stop([&] { stopped = true; });
  // The first check is made inside stop, and with a timeout of 0 the deadline has already come, so
  // neither the clock nor the queue has to move.
  EXPECT_TRUE(stopped);
  EXPECT_EQ(helper->forceCalls, 1);
}

TEST_F(ApplicationSessionTest, LaunchDesktopAndSteamModes) {
  Outcome desktop;
  session->launch("desktop", record(desktop));
  // Desktop has nothing to open, so launch makes the state active before it returns.
  EXPECT_EQ(session->state(), State::active("Desktop"));
  EXPECT_EQ(session->state().label(), "Active · Desktop");
  HostLocalization::select(HostLanguagePreference::indonesian);
  session->launch("steam_game:0", {});  // an invalid id is no Steam mode
  EXPECT_EQ(session->state(), State::active("Desktop"));
  // Only the label is translated; the state compares equal to the same value under either
  // language.
  EXPECT_EQ(session->state().label(), "Aktif · Desktop");
  HostLocalization::select(HostLanguagePreference::english);

  Outcome handedOff;
  session->launch("steam_big_picture", record(handedOff));
  EXPECT_EQ(session->state(), State::opening("Steam Big Picture"));
  EXPECT_EQ(workspace->opened.back(), "steam://open/bigpicture");
  workspace->complete(std::make_shared<FakeHandle>());
  EXPECT_EQ(session->state(), State::active("Steam Big Picture was handed off to Steam"));
  EXPECT_TRUE(handedOff.done && !handedOff.error);

  Outcome refused;
  session->launch("steam_game:570", record(refused));
  EXPECT_EQ(workspace->opened.back(), "steam://rungameid/570");
  session->stop({});  // a hand-off is not voided by stop
  // The pending open outlives stop, so its error still replaces the state and reaches the
  // completion. A pending helper open behaves the opposite way, as the late-result test shows.
  workspace->complete(nullptr, platform::DomainError{"g-io-error-quark", 1, "No handler for steam"});
  EXPECT_EQ(session->state(), State::failed("No handler for steam"));
  EXPECT_EQ(refused.error, (platform::DomainError{"g-io-error-quark", 1, "No handler for steam"}));
}

TEST_F(ApplicationSessionTest, CallsFromOtherThreadsRunOnTheMainQueue) {
  // The join makes sure both calls have been queued before anything is checked. They change no
  // state on the calling thread; runPending then runs them in the order they were made and returns
  // how many it ran.
  std::thread([&] {
    session->reportFailure("Receiver terputus");
    session->launch("desktop", {});
  }).join();
  EXPECT_EQ(session->state(), State::idle());
  EXPECT_EQ(main.runPending(), 2u);
  EXPECT_EQ(states, (std::vector<State>{State::failed("Receiver terputus"), State::active("Desktop")}));

  // Once the session is gone, queued work does nothing.
  std::thread([&] { session->reportFailure("late"); }).join();
  // Drops the test's reference while a report is still queued. The job is still counted when it
  // runs, but it must not keep the session alive, or a third state would be published.
  session.reset();
  EXPECT_EQ(main.runPending(), 1u);
  EXPECT_EQ(states.size(), 2u);
}

}  // namespace
}  // namespace zyl::host
