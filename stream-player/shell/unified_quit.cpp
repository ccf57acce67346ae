// The quit: the gate every request to terminate passes, the review, the
// run that stops every activity through the coordinator, the report of
// unconfirmed stops, and the end. Main thread; every step after a sheet or
// an asynchronous answer holds the workspace weakly first.
#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QVBoxLayout>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "stream-core/discovery/discovery_lifecycle.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/shell/quit_progress.hpp"
#include "stream-player/shell/shell_menu_bar.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/update/desktop_updater.hpp"
#include "stream-player/window/qt_player_windows.hpp"

namespace zyl::player {

namespace {

// Owned strings made once from the window identifiers, as keys for the sheet calls on windows_.
const std::string kMainKey(kMainWindow.identifier);
const std::string kSettingsKey(kSettingsWindow.identifier);

// Copies the views into owned strings. A string_view converts to std::string only explicitly,
// which the vector's range constructor does for each element.
std::vector<std::string> texts(std::initializer_list<std::string_view> words) {
  return {words.begin(), words.end()};
}

}  // namespace

// Exits only when the gate answers now. With any other reply the quit goes on through sheets and
// callbacks, and finishTermination calls this again once mayTerminate is set.
void UnifiedWorkspace::requestTermination(QuitSource source) {
  if (applicationShouldTerminate(source) != TerminateReply::now) return;
  applicationWillTerminate();
  // A supplied exit function takes the place of ending the Qt event loop.
  if (dependencies_.exit) return dependencies_.exit(0);
  QCoreApplication::exit(0);
}

// Gathers the state, lets quitGate decide, and starts the chosen step. The steps go on
// asynchronously, so the reply returned here describes this request and not the outcome of the
// quit.
TerminateReply UnifiedWorkspace::applicationShouldTerminate(QuitSource source) {
  GateState state;
  state.mayTerminate = mayTerminate;
  state.quitting = quitting;
  state.settingsVisible = settingsWindow->isVisible();
  state.hasDraft = hasDraft();
  // The sheet is looked for on the window that would be used to ask: settings when it is visible,
  // otherwise the main window.
  state.sheetOnChosenWindow = windows_->hasSheet(state.settingsVisible ? kSettingsKey : kMainKey);
  const auto decision = quitGate(source, state);
  // The updater is told on each pass through the gate, including requests that start no step.
  if (updater) updater->setInstallationAllowed(decision.installationAllowed);
  // Kept only when the request starts a step, so a request without effect does not replace the
  // source that finishTermination passes on at the end.
  if (decision.step != GateStep::none) quitSource_ = source;
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  switch (decision.step) {
    case GateStep::none:
      // A run under way meets a shutdown: it no longer waits for anyone.
      if (quitting && !waitsForPerson(source)) {
        urgentQuit_ = true;
        // With the report of unconfirmed stops open, no answer can be counted on, so the end is
        // queued; it runs after this reply has been returned. Without a report, setting
        // urgentQuit_ is enough, because quitRunAnswered reads it when the stops have answered.
        if (reporting_) platform::MainQueue::async([self] {
            if (const auto alive = self.lock()) alive->finishTermination();
          });
      }
      break;
    case GateStep::askDrafts: {
      urgentQuit_ = false;
      QWidget* window = decision.onSettings ? static_cast<QWidget*>(settingsWindow) : mainWindow;
      present(window);
      // The drafts are settled first, and only the callback leads on to the review of running
      // activities.
      reviewDrafts(window, [self] {
        if (const auto alive = self.lock()) alive->reviewQuit();
      });
      break;
    }
    case GateStep::review:
      urgentQuit_ = false;
      if (const auto alive = self.lock()) alive->reviewQuit();
      break;
    case GateStep::stopAll:
      // Makes reviewQuit skip its question and go straight to beginQuit, even with activities
      // running.
      urgentQuit_ = true;
      if (const auto alive = self.lock()) alive->reviewQuit();
      break;
  }
  return decision.reply;
}

// Wraps a host activity in the form the coordinator handles, with its own stop function. If the
// workspace has gone, the stop answers false, so the caller gets an answer and does not take the
// activity as stopped.
QuitActivity UnifiedWorkspace::hostActivity(const host::ZYLHostActivity& activity) {
  QuitActivity listed;
  listed.id = hostActivityID(activity.id);
  listed.title = hostActivityTitle(activity.title);
  listed.stop = [self = weak(), activity](QuitActivity::Done done) {
    const auto alive = self.lock();
    if (!alive) return done(false);
    alive->host->stop(activity, std::move(done));
  };
  return listed;
}

// Joins what the player and host run now with what the coordinator still holds as unresolved, so
// an activity whose stop was never confirmed is not lost from the review.
std::vector<QuitActivity> UnifiedWorkspace::currentActivities() {
  auto current = player->quitActivities();
  if (const auto activity = host->activity()) current.push_back(hostActivity(*activity));
  return mergeQuitActivities(coordinator->unresolvedActivities(), current);
}

// Takes a snapshot of the activities, asks about it, and starts the run only if the list is still
// the same when the answer comes. Otherwise it calls itself again with the new list.
void UnifiedWorkspace::reviewQuit() {
  auto snapshot = currentActivities();
  auto hostSnapshot = host->activity();
  // Nothing to ask about, or nobody to ask.
  if (snapshot.empty() || urgentQuit_) return beginQuit(std::move(snapshot), std::move(hostSnapshot));
  // A sheet already on the main window keeps its place, and this review ends without asking.
  if (windows_->hasSheet(kMainKey)) return;
  present(mainWindow);
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  windows_->sheetAlert(kMainKey, std::string(kQuitReviewMessage), quitReviewDetail(snapshot),
                       texts({kQuitReviewCancel, kQuitReviewStop}),
                       [self, snapshot, hostSnapshot](std::size_t button) {
                         const auto alive = self.lock();
                         // A shutdown may have started the stops meanwhile.
                         if (!alive || alive->quitting) return;
                         // Button 0 cancels. Only the updater's request has to be withdrawn,
                         // because quitting, the fence and the host freeze are not set before
                         // beginQuit.
                         if (button != 1) {
                           if (alive->updater) alive->updater->setRequested(false);
                           return;
                         }
                         // Consent covers just the activities that were listed. If A and B were
                         // shown and B ended meanwhile, the ids A and A, B differ and the user is
                         // asked again.
                         if (activityIDs(alive->currentActivities()) == activityIDs(snapshot)) {
                           alive->beginQuit(snapshot, hostSnapshot);
                           return;
                         }
                         // Once this alert has gone: the new list.
                         platform::MainQueue::async([self] {
                           if (const auto later = self.lock()) later->reviewQuit();
                         });
                       });
}

// Locks the workspace against new work, shows the progress sheet and queues the run. cancelQuit
// releases these locks if the run does not end in termination.
void UnifiedWorkspace::beginQuit(std::vector<QuitActivity> snapshot,
                                 std::optional<host::ZYLHostActivity> hostSnapshot) {
  // One run at a time. A second call, such as an alert answered after a shutdown began its own
  // run, ends here.
  if (quitting) return;
  // 1–4.
  quitting = true;
  setStopping(true);
  refreshToolbars();
  // Closed after stopping_ is set, so a showTrustedDevices call from here on passes the stopping
  // state to trustedOpening.
  if (trustedWindow) trustedWindow->close();
  player->fenceForQuit(true);
  settingsWindow->hide();
  // 5. The progress sheet: a title bar only, not closable.
  auto* sheet = new QDialog(mainWindow, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  sheet->setObjectName("quitProgressSheet");
  // Qt deletes the sheet when it closes, so endProgress only has to close it and clear the
  // pointer.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setWindowTitle(QString::fromUtf8(kQuitProgressTitle.data(), static_cast<qsizetype>(kQuitProgressTitle.size())));
  const auto size = quitProgressSize(snapshot.size());
  sheet->setFixedSize(size.width, size.height);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QuitProgress(snapshot, coordinator, sheet));
  progress = sheet;
  present(mainWindow);
  sheet->open();
  // 6. The run, on a later turn of the main queue.
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  // The lists are moved into the queued step, so this must stay after the sheet has been built
  // from the same snapshot.
  platform::MainQueue::async([self, snapshot = std::move(snapshot), hostSnapshot = std::move(hostSnapshot)] {
    const auto alive = self.lock();
    if (!alive) return;
    // The host is frozen before any stop is sent, and answers whether its activity is still the
    // one the user reviewed.
    alive->host->freeze(hostSnapshot, [self, snapshot](bool unchanged) {
      if (const auto later = self.lock()) later->quitRunFrozen(snapshot, unchanged);
    });
  });
}

void UnifiedWorkspace::quitRunFrozen(const std::vector<QuitActivity>& snapshot, bool unchanged) {
  // 2. The host's activity is the reviewed one and nothing new runs.
  if (unchanged && newActivityIDs(currentActivities(), snapshot).empty()) {
    const std::weak_ptr<UnifiedWorkspace> self = weak();
    coordinator->stop(snapshot, [self, snapshot](QuitCoordinator::Results outcomes) {
      if (const auto alive = self.lock()) alive->quitRunAnswered(snapshot, outcomes);
    });
    return;
  }
  // 3.
  endProgress();
  cancelQuit();
  reviewQuit();
}

// Runs when the coordinator has answered for the whole snapshot, and picks one of three ends:
// review again, finish, or report what could not be confirmed.
void UnifiedWorkspace::quitRunAnswered(const std::vector<QuitActivity>& snapshot,
                                       const QuitCoordinator::Results& outcomes) {
  // 4.
  endProgress();
  // Looks once more for activities that began while the stops were under way, since the snapshot
  // does not cover them.
  const bool fresh = !newActivityIDs(currentActivities(), snapshot).empty();
  // The last argument says whether there is somebody to ask; in an urgent quit it is false.
  switch (quitRunEnd(fresh, outcomes, !urgentQuit_)) {
    case QuitRunEnd::reviewAgain:
      cancelQuit();
      reviewQuit();
      return;
    case QuitRunEnd::finish: return finishTermination();
    case QuitRunEnd::report: return showUnknown(unknownActivities(snapshot, outcomes));
  }
}

// Clears the pointer after closing, so a further call finds nothing to close.
void UnifiedWorkspace::endProgress() {
  if (progress) progress->close();
  progress = nullptr;
}

// Undoes what beginQuit and the freeze put in place: the quitting and stopping flags, the player's
// fence and the frozen host. It also withdraws the updater's request. The settings and trusted
// devices windows are not reopened here.
void UnifiedWorkspace::cancelQuit() {
  if (updater) updater->setRequested(false);
  quitting = false;
  setStopping(false);
  refreshToolbars();
  player->fenceForQuit(false);
  host->thaw();
}

void UnifiedWorkspace::showUnknown(const std::vector<QuitActivity>& activities) {
  // Marks the report as open, so a shutdown arriving meanwhile knows it must finish without the
  // user's answer.
  reporting_ = true;
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  windows_->sheetAlert(kMainKey, std::string(kUnknownMessage), unknownDetail(activities),
                       texts({kQuitReviewCancel, kUnknownQuit}), [self](std::size_t button) {
                         const auto alive = self.lock();
                         // Clearing the flag and testing its old value lets one path act. If
                         // finishTermination has already run, the flag is false and a late click
                         // does nothing.
                         if (!alive || !std::exchange(alive->reporting_, false)) return;
                         if (button != 1) return alive->cancelQuit();
                         // Queued so that the alert's own handler has returned before the
                         // application is taken down.
                         platform::MainQueue::async([self] {
                           if (const auto later = self.lock()) later->finishTermination();
                         });
                       });
}

// Ends the quit: shuts down the player, waits a bounded time for the host, then passes the gate a
// last time. The finishing_ latch makes it run once, although both the report's answer and an
// urgent shutdown can lead here.
void UnifiedWorkspace::finishTermination() {
  if (std::exchange(finishing_, true)) return;
  reporting_ = false;
  // 1–2.
  const bool stopped = currentActivities().empty();
  player->shutdown();
  // 3. The host's shutdown, bounded: a stuck host service cannot keep the
  // application alive.
  const auto once = std::make_shared<bool>(false);
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  auto finish = [self, once, stopped](bool timedOut) {
    if (std::exchange(*once, true)) return;
    const auto alive = self.lock();
    if (!alive) return;
    if (timedOut) platform::log::error("shell", "the host did not shut down in time; terminating");
    // 4–6.
    if (alive->updater) alive->updater->installOnExit(stopped);
    // Must be set before the request below, because the gate reads it as part of its state.
    alive->mayTerminate = true;
    // The quit's own source: its installation rule holds to the end.
    alive->requestTermination(alive->quitSource_);
  };
  host->shutdown([finish] { finish(false); });
  // A main-queue timer counts monotonic time, so it never fires before
  // the boot clock has passed the bound.
  platform::MainQueue::after(kShutdownWait, [finish] { finish(true); });
}

// The last cleanup before the process exits, run once however often it is called.
void UnifiedWorkspace::applicationWillTerminate() {
  if (std::exchange(terminated_, true)) return;
  for (auto* window : {mainWindow, settingsWindow}) {
    // Only visible windows have their frame saved. beginQuit hides the settings window, so after a
    // quit run it is usually skipped here.
    if (window->isVisible()) saveFrame(window);
  }
  if (localDiscovery) localDiscovery->stop();
  if (internetSessions) internetSessions->close();
  // Either client may be absent, so each is tested before it is closed.
  for (const auto& client : {internetHost, internetPlayer}) {
    if (client) client->close();
  }
  lifecycleObservers.clear();
  // finishTermination has already called this on its way here; the call also covers an exit that
  // did not pass through it.
  player->shutdown();
  delete statusItem;
}

}  // namespace zyl::player
