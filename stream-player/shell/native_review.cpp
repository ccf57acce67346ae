// The native review's script (see native_review.hpp): the steps in their
// fixed order over the workspace's real windows and roles.
#include "stream-player/shell/native_review.hpp"

#include <QMainWindow>
#include <QPointer>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "stream-player/shell/native_review_capture.hpp"
#include "stream-player/shell/rules/native_review_checks.hpp"
#include "stream-player/shell/rules/unified_rules.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/qt_player_windows.hpp"

namespace zyl::player {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace task = platform::task;

namespace {

// Each wait of this length suspends the review, so layout and painting can catch up before the
// next measurement or capture.
constexpr auto kSettle = 150ms;
// "dark" has to stay last: the minimum-size steps after this loop set no appearance of their own,
// yet name their files "dark-...".
constexpr const char* kAppearances[] = {"light", "dark"};
constexpr const char* kRoles[] = {"Host", "Player"};
constexpr const char* kSections[] = {"Umum", "Host", "Player"};

// Derives from std::runtime_error so that the std::exception handler in nativeReview turns it into
// a failure report with this text.
class WorkspaceGone : public std::runtime_error {
 public:
  WorkspaceGone() : std::runtime_error("The workspace has gone.") {}
};

// Takes each character as unsigned char because std::tolower is undefined for negative values.
// "Umum" becomes "umum" in a file name.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Hands out a strong reference that callers keep for one statement or for a block without
// co_await. Holding it across a wait would keep the workspace alive and hide that it has gone.
std::shared_ptr<UnifiedWorkspace> alive(const std::weak_ptr<UnifiedWorkspace>& weak) {
  auto workspace = weak.lock();
  if (!workspace) throw WorkspaceGone();
  return workspace;
}
// After a wait: the run ends (with its failure report) once the workspace is gone.
void stillThere(const std::weak_ptr<UnifiedWorkspace>& weak) { alive(weak); }

// Does nothing once quitting has begun, so the review can't bring a window back up during the
// quit.
void openRole(UnifiedWorkspace& workspace, const std::string& role) {
  if (workspace.quitting) return;
  workspace.setRole(role);
  workspace.showRole();
  UnifiedWorkspace::present(workspace.mainWindow);
}

// The window kept in the player's table under `key`, if any.
QWidget* playerWindow(const UnifiedWorkspace& workspace, const std::string& key) {
  // Gives null when the player's windows are of another kind, and the ownership checks then come
  // out false.
  const auto* windows = dynamic_cast<const QtPlayerWindows*>(workspace.player->windows.get());
  return windows ? windows->widget(key) : nullptr;
}

// Runs inside the exception handlers of nativeReview, so it swallows its own errors: anything
// thrown here would escape the task. If the folder can't be written, no report is left.
void writeFailure(const fs::path& folder, const std::string& error) {
  try {
    writeReviewFile(folder / "native-review.json", failureReport(error));
  } catch (...) {
    // Nothing more can be told.
  }
}

}  // namespace

// Both parameters are taken by value because they must live in the coroutine's frame after the
// caller has returned; references could dangle at the first suspension. The weak pointer lets the
// workspace be destroyed during a wait, which ends the run.
platform::MainTask<> nativeReview(std::weak_ptr<UnifiedWorkspace> weak, NativeReviewRun run) {
  fs::path folder;
  {
    // Resolved ahead of the try block because the handlers need the folder too. A workspace that
    // is gone or not in review mode ends the task here without any report.
    const auto workspace = weak.lock();
    if (!workspace || !workspace->review) co_return;
    std::error_code error;
    folder = fs::absolute(run.directory, error);
    // If the current folder can't be determined, the path is used as it was given.
    if (error) folder = run.directory;
  }
  try {
    ReviewChecks checks;
    std::map<std::string, ReviewGeometryRecord> geometry;
    std::string starting;
    // These pointers turn null if a window is destroyed during a wait. Measuring then yields
    // default values, while reviewCapture throws and so ends the run.
    QPointer<QMainWindow> main;
    QPointer<QMainWindow> settings;
    // The geometry of the main window under `name`.
    auto measure = [&](const std::string& name) { geometry[name] = geometryRecord(reviewGeometry(main)); };
    {
      const auto workspace = alive(weak);
      // A copy, since the loops below change the appearance and the closing steps put this one
      // back.
      starting = *workspace->appearance.current();
      main = workspace->mainWindow;
      settings = workspace->settingsWindow;
      std::error_code error;
      fs::create_directories(folder, error);
      if (error) throw std::system_error(error);
      // Both windows get their default content sizes before anything is measured; the defaultMain
      // and defaultSettings checks compare against these same constants.
      setReviewContentSize(main, kReviewMainSize);
      setReviewContentSize(settings, kReviewSettingsSize);
      measure("initial");
    }

    for (const std::string appearance : kAppearances) {
      QPointer<QWidget> mainView;
      {
        const auto workspace = alive(weak);
        workspace->setAppearance(appearance);
        workspace->applyAppearance();
        mainView = workspace->host->mainView();
      }
      for (const std::string role : kRoles) {
        openRole(*alive(weak), role);
        // Measured twice for each appearance and role, right after presenting and again after the
        // pause, so the report shows whether the window moved or changed size while settling.
        measure(geometryKey(appearance, role, "present"));
        co_await task::sleepFor(kSettle);
        stillThere(weak);
        measure(geometryKey(appearance, role, "settled"));
        const ReviewSize content = reviewContentRect(main).size();
        if (role == "Host") {
          checks.accumulate("hostMainFillsViewport", [&] {
            return fillsViewport(reviewBounds(mainView), content, kReviewMainHeaderAllowance);
          });
        }
        // Evaluated under one key for both roles in both appearances, four times in all.
        checks.accumulate("defaultMain", [&] { return exactSize(content, kReviewMainSize); });
        reviewCapture(main, folder / (appearance + "-main-" + lowered(role) + ".png"));
        if (role == "Host") {
          checks.set("hostStatsReviewScoped", alive(weak)->host->reviewDashboardStats(true));
          co_await task::sleepFor(kSettle);
          reviewCapture(main, folder / (appearance + "-host-stats.png"));
          // Switched off again so that the statistics don't appear in the captures that follow.
          alive(weak)->host->reviewDashboardStats(false);
        }
      }
      const QPointer<QWidget> settingsView = alive(weak)->host->settingsView();
      for (const std::string section : kSections) {
        alive(weak)->showSettings(section);
        co_await task::sleepFor(kSettle);
        stillThere(weak);
        const ReviewSize content = reviewContentRect(settings).size();
        if (section == "Host") {
          checks.accumulate("hostSettingsFillsViewport", [&] {
            return fillsViewport(reviewBounds(settingsView), content, kReviewSettingsHeaderAllowance);
          });
        }
        checks.accumulate("defaultSettings", [&] { return exactSize(content, kReviewSettingsSize); });
        // For example, the first section in the first appearance gives "light-settings-umum.png".
        reviewCapture(settings, folder / (appearance + "-settings-" + lowered(section) + ".png"));
      }
    }

    // The smallest windows, always in the dark appearance.
    for (const std::string role : kRoles) {
      openRole(*alive(weak), role);
      co_await task::sleepFor(kSettle);
      stillThere(weak);
      // The main window isn't resized here; the check reads its content's limits, whether it can
      // be resized and whether it may be maximised.
      checks.accumulate("minimumMain", [&] { return minimumMainHolds(reviewMainShape(main)); });
      reviewCapture(main, folder / ("dark-main-minimum-" + lowered(role) + ".png"));
    }
    for (const std::string section : kSections) {
      alive(weak)->showSettings(section);
      setReviewContentSize(settings, kReviewMinimumSettingsSize);
      co_await task::sleepFor(kSettle);
      stillThere(weak);
      checks.accumulate("minimumSettings",
                        [&] { return exactSize(reviewContentRect(settings).size(), kReviewMinimumSettingsSize); });
      reviewCapture(settings, folder / ("dark-settings-minimum-" + lowered(section) + ".png"));
    }

    {
      // Nothing suspends from here to the end of the block, so the strong reference is held
      // without a wait and the steps below run in one go on the main thread.
      const auto workspace = alive(weak);
      auto& player = *workspace->player;
      checks.set("hostReviewActionsIsolated",
                 reviewIsolated(workspace->host->mainView()) && reviewIsolated(workspace->host->settingsView()));
      // The empty test comes first because calling an empty std::function throws, which would end
      // the run with a failure report.
      checks.set("singleDelegate", run.delegate && run.delegate() == workspace.get());
      // The null test matters: without it, a destroyed window and a missing table entry would
      // compare equal as two null pointers.
      checks.set("mainSharedOwner", main && playerWindow(*workspace, "manager") == main.data());
      checks.set("settingsSharedOwner", settings && playerWindow(*workspace, "settings") == settings.data());
      workspace->setAppearance(starting);
      workspace->applySettings();
      // As the close button asks.
      if (main) main->close();
      checks.set("closeHidesMain", main && !main->isVisible());
      openRole(*workspace, "Player");
      checks.set("reopenMain", main && main->isVisible());
      workspace->showSettings(std::string("Host"));
      workspace->showSettings(std::string("Player"));
      // Holds only if the draft still differs from the stored preferences after moving from one
      // section to another.
      checks.set("draftAcrossSections", !(*player.draft.current() == *player.preferences.current()));
      // Replaces the draft with a copy of the preferences, so the session steps start without
      // pending changes.
      player.setDraft(*player.preferences.current());
      player.applyAppearance();
      const auto computers = player.computers.current();
      if (computers->empty()) {
        // Nothing to open a session with.
        checks.set("separateSessionWindow", false);
        checks.set("pauseFixture", false);
      } else {
        const std::string id = computers->front().id;
        const std::string key = PlayerWorkspace::sessionKey(id);
        // The state is changed by copying the current value, editing the copy and publishing it
        // through setState, here and twice more below.
        ReviewSessionState opened = *player.state.current();
        opened.open(id, true);
        player.setState(std::move(opened));
        player.openSession(id);
        QWidget* session = playerWindow(*workspace, key);
        checks.set("separateSessionWindow", player.windows->isOpen(key) && session && session != main.data());
        // Both branches aim at the same end: a session already paused is made active, a running
        // one is toggled. After syncPlayback the session must read as paused.
        if (player.session(id).paused) {
          ReviewSessionState resumed = *player.state.current();
          resumed.activate(id);
          player.setState(std::move(resumed));
        } else {
          player.togglePause(id);
        }
        player.syncPlayback();
        checks.set("pauseFixture", player.session(id).paused);
        // Undoes the fixture: the window is hidden and the session removed from the state. The
        // foreground is cleared only if it names this session, so it can't refer to an erased
        // entry and another session's foreground is kept.
        if (QWidget* window = playerWindow(*workspace, key)) window->hide();
        ReviewSessionState closed = *player.state.current();
        closed.sessions.erase(id);
        if (closed.foreground == id) closed.foreground.reset();
        player.setState(std::move(closed));
      }
      checks.set("reviewBundle", reviewBundleHolds(run.bundle));
      checks.set("noNativeNetworkOrDevicesTested", true);
      // The settings window still has its minimum size from the loop above, so both windows return
      // to their defaults here.
      setReviewContentSize(main, kReviewMainSize);
      setReviewContentSize(settings, kReviewSettingsSize);
      workspace->setAppearance(starting);
      workspace->applySettings();
      // Applying the settings must leave no draft behind in the workspace.
      checks.set("commonApplyClearsDraft", !workspace->hasDraft());
    }

    ReviewReport report;
    // On Linux this link leads to the executable that is running, even if the file at its path has
    // since been replaced.
    report.binarySHA256 = reviewFileSHA256("/proc/self/exe");
    report.processID = static_cast<std::int32_t>(::getpid());
    report.checks = checks.values();
    report.geometry = std::move(geometry);
    report.bundle = run.bundle;
    // Written last, so a success report means that no step threw. It doesn't mean that the checks
    // held: a false check, as in the branch without computers, lets the run go on.
    writeReviewFile(folder / "native-review.json", successReport(report));
  } catch (const std::exception& error) {
    // Returning here skips the closing steps, so a failed run doesn't ask to terminate even when
    // run.exit is set.
    writeFailure(folder, error.what());
    co_return;
  } catch (...) {
    writeFailure(folder, "unknown error");
    co_return;
  }
  // Locked directly instead of through alive, because the report is already written and a
  // workspace that has gone is no longer a failure.
  const auto workspace = weak.lock();
  if (!workspace) co_return;
  openRole(*workspace, "Player");
  if (run.exit) workspace->requestTermination(QuitSource::application);
}

// Copies what the run needs into its own struct before the task starts. The workspace must be
// owned by a shared_ptr; otherwise the weak pointer is empty and the review ends at once without a
// report.
platform::MainTask<> UnifiedWorkspace::runNativeReview(const std::string& directory) {
  NativeReviewRun run;
  run.directory = directory;
  run.exit = nativeReviewExit(dependencies_.arguments);
  run.bundle = dependencies_.bundleIdentifier;
  run.delegate = dependencies_.applicationDelegate;
  return nativeReview(weak_from_this(), std::move(run));
}

}  // namespace zyl::player
