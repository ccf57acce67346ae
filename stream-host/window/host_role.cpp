/*
 * Lends the controller's two content views to the shell and passes calls between the shell, the
 * window controller and the host service. Construction builds the controller, takes the views out
 * of its windows and then wires the notifications; attach() later gives the controller the shell's
 * windows. start() goes from the main thread to a worker that loads the identity, back to the main
 * queue, and on to the service. Callbacks that may come late hold a weak reference to lifetime_
 * and test it before they use the facade. Results of the quit steps return through the main queue.
 */
#include "stream-host/window/host_role.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <exception>
#include <utility>

#include "platform/global_queue.hpp"
#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "platform/published.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/probes/codec_probes.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/host_dashboard_actions.hpp"
#include "stream-host/window/host_dashboard_view.hpp"
#include "stream-host/window/host_window_controller.hpp"

namespace zyl::host {

// The start-up under way; shutdown() cancels it.
struct ZYLHostRole::Startup {
  // Shared by start() and its queued steps, so the flag can still be read after the facade has
  // gone. It is only ever set, never cleared.
  std::atomic<bool> cancelled = false;
};

// A content view taken out of its window. Whoever places it (the shell's
// window) may delete it first; otherwise it goes with the facade.
struct ZYLHostRole::TakenView {
  explicit TakenView(QWidget* view) : view(view) {}
  // The QPointer turns null when someone else deletes the view, so the view is deleted here only
  // if it still exists, and never twice.
  ~TakenView() { std::unique_ptr<QWidget> release(view.data()); }
  TakenView(const TakenView&) = delete;
  TakenView& operator=(const TakenView&) = delete;
  QPointer<QWidget> view;
};

// Tells the shell of each change of the host's activity, on the main queue.
struct ZYLHostRole::ActivityWatch {
  platform::Published<HostServiceSnapshot>::Subscription subscription;
};

namespace {

ZYLHostRole::Dependencies systemDependencies() {
  ZYLHostRole::Dependencies dependencies;
  auto service = HostService::create();
  dependencies.service = service;
  // Holds the service weakly, so a copy of this function does not keep it alive; once the service
  // is gone there is no source to offer.
  dependencies.hasDesktopSource = [weak = std::weak_ptr(service)] {
    const auto current = weak.lock();
    if (!current) return false;
    try {
      // Called only to see whether it throws; the source itself is dropped and a std::exception
      // means there is none.
      current->currentDesktopSource();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  dependencies.prepareCodecs = [] {
    installMediaEngineProbes();
    RuntimeVideoCapabilities::prepareStartup(false, std::nullopt);
  };
  dependencies.loadIdentity = [] { ZYLDeviceIdentity::loaded(); };
  dependencies.deviceIdentity = []() -> const ZYLDeviceIdentity& { return ZYLDeviceIdentity::loaded(); };
  dependencies.controlIdentity = []() -> const smart::ZYLSmartTLSIdentity& {
    // Made once from the device identity; a failed load is tried again next time.
    static const auto identity = MacDesktopInputServer::smartIdentity(ZYLDeviceIdentity::loaded());
    // The object is static, so the returned reference outlives the facade.
    return identity;
  };
  dependencies.log = [](const std::string& line) { platform::log::error("host", line); };
  return dependencies;
}

// Completions of the quit steps always arrive on a later main-queue turn.
void deliver(std::function<void(bool)> completion, bool value) {
  if (!completion) return;
  platform::MainQueue::async([completion = std::move(completion), value] { completion(value); });
}

// Works byte by byte. The unsigned char parameter is needed because std::toupper is undefined for
// a negative char, which a byte above 127 can be.
std::string upperCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The shell holds the canonical upper-case form; the service keeps its ids
// lower-case and compares them exactly.
std::string serviceID(std::string text) {
  // Undoes upperCased() for an id the shell hands back: "a1-b2" is shown as "A1-B2" and becomes
  // "a1-b2" again, so the exact comparison matches.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Review mode gets the system dependencies too, so a service object is created either way.
ZYLHostRole::ZYLHostRole(bool review) : ZYLHostRole(review, systemDependencies()) {}

// Members are initialised in the order the class declares them: service_ copies its pointer before
// dependencies_ is moved into place. Declaring dependencies_ ahead of service_ would leave
// service_ null.
ZYLHostRole::ZYLHostRole(bool review, Dependencies dependencies)
    : service_(dependencies.service), review_(review), dependencies_(std::move(dependencies)) {
  controller_ = std::make_unique<HostWindowController>(service_, review_);
  if (review_) controller_->isolateReviewActions();
  takeViews();
  wireNotifications();
}

// Members are destroyed in reverse order of declaration, so lifetime_ expires first and the views,
// the controller and the service go after it. Keep lifetime_ last in the class.
ZYLHostRole::~ZYLHostRole() {
  if (startup_) startup_->cancelled = true;
}

void ZYLHostRole::takeViews() {
  auto* main = controller_->window();
  // Null when there is no settings window or it is not a QMainWindow; settingsView() then returns
  // null.
  auto* settings = qobject_cast<QMainWindow*>(controller_->advancedWindowController.get());
  // takeCentralWidget() passes ownership to the caller, so the view no longer goes with its window
  // and TakenView has to delete it.
  mainView_ = std::make_unique<TakenView>(main ? main->takeCentralWidget() : nullptr);
  settingsView_ = std::make_unique<TakenView>(settings ? settings->takeCentralWidget() : nullptr);
  for (QWidget* window : {static_cast<QWidget*>(main), static_cast<QWidget*>(settings)}) {
    if (!window) continue;
    // Without this, close() could delete a window to which the controller still holds a pointer.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Removed before close(), so the controller does not filter the close event of a window that
    // is merely being given up.
    window->removeEventFilter(controller_.get());
    window->close();
  }
  // From here until attach() the controller has no window.
  controller_->setWindow(nullptr);
  controller_->advancedWindowController.reset();
}

void ZYLHostRole::wireNotifications() {
  // The callbacks below capture this, so each tests the guard first. They read showSettings_ and
  // changed_ at the time of the call, which is why the setters of these two need not forward
  // anything to the controller.
  const std::weak_ptr<int> guard = lifetime_;
  controller_->openSharedSettings = [this, guard] {
    if (!guard.expired() && showSettings_) showSettings_();
  };
  controller_->draftChanged = [this, guard] {
    if (!guard.expired() && changed_) changed_();
  };
  activityWatch_ = std::make_unique<ActivityWatch>();
  // The shell shows the activity and the waiting local requests (a new or
  // decided request moves the service's desktop change count).
  struct Shown {
    std::optional<HostServiceSnapshot::Activity> activity;
    std::uint64_t desktopChanges = 0;
  };
  // Starts from the current state, so a first notification with the same values is not reported as
  // a change. The observer runs on the main queue, so last needs no lock.
  const auto initial = service_->state().current();
  auto last = std::make_shared<Shown>(Shown{initial->activity, initial->desktopChanges});
  activityWatch_->subscription = service_->state().observe(
      [](std::function<void()> task) { platform::MainQueue::async(std::move(task)); },
      [this, guard, last](const platform::Published<HostServiceSnapshot>::Snapshot& snapshot) {
        if (guard.expired()) return;
        // Other changes of the snapshot are dropped. With no activity and a count of 3 last seen,
        // another snapshot with count 3 stops here, while count 4 goes on to changed_.
        if (snapshot->activity == last->activity && snapshot->desktopChanges == last->desktopChanges) return;
        *last = Shown{snapshot->activity, snapshot->desktopChanges};
        if (changed_) changed_();
      });
}

void ZYLHostRole::attach(QMainWindow* main, QWidget* settings) {
  controller_->setWindow(main);
  controller_->advancedWindowController.borrow(settings);
  controller_->embedded = true;
  // The minimum widths are set to 0 and the handles dropped, so a second attach() passes over
  // them.
  for (auto* constraint : {&controller_->dashboardMinimumWidthConstraint, &controller_->advancedMinimumWidthConstraint}) {
    if (!*constraint) continue;
    (*constraint)->setConstant(0);
    constraint->reset();
  }
}

bool ZYLHostRole::setLanguage(std::string_view value) {
  return ZYLHostRoleText::setLanguage(value, [this] { controller_->languageDidChange(); });
}

// Null when no view was taken or when its new owner has already deleted it.
QWidget* ZYLHostRole::mainView() const { return mainView_->view.data(); }
QWidget* ZYLHostRole::settingsView() const { return settingsView_->view.data(); }

void ZYLHostRole::showStatusIn(QLabel& shown) {
  QLabel* const source = controller_->statusLabel.get();
  // A parent that is itself a window is left alone, as hiding it would hide everything else in it.
  if (auto* card = source->parentWidget(); card && !card->isWindow()) card->hide();
  // Either label may be deleted before the other, so both are held by QPointer. The palette
  // carries the colour.
  const auto follow = [source = QPointer<QLabel>(source), shown = QPointer<QLabel>(&shown)] {
    if (!source || !shown) return;
    shown->setText(source->text());
    shown->setPalette(source->palette());
  };
  follow();
  // The status already showing was copied just above; the signal brings the later ones. With shown
  // as the context object, Qt ends the connection when that label is destroyed.
  QObject::connect(controller_.get(), &HostWindowController::statusShown, &shown, follow);
}

void ZYLHostRole::start() {
  // startup_ is never reset, so a start-up that failed or was cancelled is not repeated by another
  // call.
  if (review_ || startup_) return;
  if (dependencies_.prepareCodecs) dependencies_.prepareCodecs();
  auto startup = std::make_shared<Startup>();
  startup_ = startup;
  const std::weak_ptr<int> guard = lifetime_;
  // Still wanted: the facade lives and shutdown() has not cancelled.
  const auto wanted = [guard, startup] { return !guard.expired() && !startup->cancelled; };
  // Tests wanted() before touching this, since the facade may have been destroyed by then. After
  // shutdown() an error is neither logged nor shown.
  auto failed = [this, wanted](std::exception_ptr error) {
    if (!wanted()) return;
    const auto description = errorDescription(error);
    if (dependencies_.log) dependencies_.log("ZYL Host startup failed: " + description);
    controller_->showStartupError(description);
  };
  // The worker uses only its own copy of the load function and merely carries this along to the
  // main queue. It holds the service weakly, so a slow load does not keep it alive.
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [load = dependencies_.loadIdentity, this, wanted, failed, service = std::weak_ptr(service_)] {
        std::exception_ptr error;
        try {
          if (load) load();
        } catch (...) {
          // Catches every type, because an exception must not leave the queued task; it travels to
          // the main queue as a pointer.
          error = std::current_exception();
        }
        platform::MainQueue::async([this, wanted, failed, error, service] {
          // shutdown() may have run while the identity was loading; the service is then not
          // started at all.
          if (!wanted()) return;
          if (error) return failed(error);
          const auto running = service.lock();
          if (!running) return;
          running->start([this, wanted, failed](std::exception_ptr error) {
            // Tested again because the service's start also takes time and shutdown() may come in
            // between.
            if (!wanted()) return;
            if (error) return failed(error);
            controller_->hostStarted();
          });
        });
      });
}

void ZYLHostRole::layout() {
  if (controller_->hostDashboard) controller_->hostDashboard->updateGeometry();
  if (controller_->advancedWindowController && controller_->advancedSidebarWidthConstraint) {
    controller_->advancedSidebarWidthConstraint->setConstant(kAdvancedSidebarWidth);
  }
}

// A draft is either a text edit not yet committed or a changed engine control; both have to be
// resolved.
bool ZYLHostRole::hasDraft() const {
  return !controller_->pendingTextEdits.empty() || controller_->engineDraftChanged();
}

void ZYLHostRole::refreshSettings() {
  if (hasDraft()) return;
  controller_->prepareSharedSettings();
}

void ZYLHostRole::resolveDraft(bool apply) {
  auto& controller = *controller_;
  if (!apply) {
    // The list is cleared after the restore, so an entry the restore itself might add goes as
    // well.
    controller.restoreSettings();
    controller.pendingTextEdits.clear();
    return;
  }
  // Read once: committing a field may change the list.
  const auto pending = controller.pendingTextEdits;
  // Taking the focus away lets a field still being edited finish as if the user had left it,
  // before the remaining fields are committed below.
  for (QWidget* window : {static_cast<QWidget*>(controller.window()), controller.advancedWindowController.get()}) {
    if (!window) continue;
    if (auto* focused = window->focusWidget()) focused->clearFocus();
  }
  for (const auto& field : pending) {
    if (!field) continue;
    // Fires the field's binding as though the edit had been finished by hand. Fields that are gone
    // or have no binding are passed over.
    if (const auto* binding = ControlBinding::find(field.data())) binding->fire();
  }
  // Saved last, so that the values committed above are included.
  controller.persistSettings(true);
}

// Does nothing in review mode, and the same holds for showDiagnostics().
void ZYLHostRole::resetCategory() {
  if (!review_) controller_->resetAdvancedSettings();
}

void ZYLHostRole::showDiagnostics() {
  if (!review_) controller_->showDiagnostics();
}

void ZYLHostRole::showAbout() {
  QMessageBox::about(controller_->window(), QApplication::applicationName(),
                     QApplication::applicationName() + " " + QApplication::applicationVersion());
}

// The result tells the mode, not the effect: in review mode it is true even when there is no
// dashboard to act on.
bool ZYLHostRole::reviewDashboardStats(bool show) {
  if (!review_) return false;
  if (auto* dashboard = controller_->dashboardActions()) {
    if (show) dashboard->presentStats();
    else dashboard->closeStats();
  }
  return true;
}

std::optional<ZYLHostActivity> ZYLHostRole::activity() const {
  const auto snapshot = service_->state().current();
  // No activity gives nullopt, which the shell can pass to freeze() as the expected state.
  if (!snapshot || !snapshot->activity) return std::nullopt;
  return ZYLHostActivity{upperCased(snapshot->activity->id), snapshot->activity->name};
}

void ZYLHostRole::freeze(const std::optional<ZYLHostActivity>& expected, std::function<void(bool)> completion) {
  // Review mode never asks the service: the freeze succeeds when no activity is expected and fails
  // when one is.
  if (review_) return deliver(std::move(completion), !expected);
  service_->freezeForQuit(expected ? std::optional(serviceID(expected->id)) : std::nullopt,
                          [completion = std::move(completion)](bool frozen) { deliver(completion, frozen); });
}

void ZYLHostRole::thaw() { service_->thawAfterQuit(); }

// Like freeze(), answers on a later main-queue turn, whichever thread the service reports on.
void ZYLHostRole::stop(const ZYLHostActivity& activity, std::function<void(bool)> completion) {
  service_->stopForQuit(serviceID(activity.id),
                        [completion = std::move(completion)](bool stopped) { deliver(completion, stopped); });
}

void ZYLHostRole::shutdown(std::function<void()> completion) {
  if (startup_) startup_->cancelled = true;
  // Used in both modes, so the completion never runs inside the call to shutdown(). An empty one
  // is skipped.
  const auto done = [completion = std::move(completion)] {
    if (completion) platform::MainQueue::async(completion);
  };
  if (review_) return done();
  service_->shutdownForQuit(done);
}

void ZYLHostRole::setOpenInternetOptions(std::function<void()> callback) {
  openInternetOptions_ = std::move(callback);
  controller_->openInternetOptions = openInternetOptions_;
}

void ZYLHostRole::setOpenLocalTrusted(std::function<void()> callback) {
  openLocalTrusted_ = std::move(callback);
  controller_->openLocalTrusted = openLocalTrusted_;
}

void ZYLHostRole::setOpenLocalRequest(LocalRequest callback) {
  openLocalRequest_ = std::move(callback);
  controller_->openLocalRequest = openLocalRequest_;
}

void ZYLHostRole::setStartInternetRequest(std::function<void(const std::string&)> callback) {
  startInternetRequest_ = std::move(callback);
  // Without a dashboard the callback is only stored, and nothing here passes it on later, so the
  // dashboard must exist before this call. The three setters below work the same way.
  if (auto* dashboard = controller_->dashboardActions()) dashboard->startInternetRequest = startInternetRequest_;
}

void ZYLHostRole::setCreateInternetCode(std::function<void()> callback) {
  createInternetCode_ = std::move(callback);
  if (auto* dashboard = controller_->dashboardActions()) dashboard->createInternetCode = createInternetCode_;
}

void ZYLHostRole::setSetInternetAvailability(std::function<void(bool)> callback) {
  setInternetAvailability_ = std::move(callback);
  if (auto* dashboard = controller_->dashboardActions()) dashboard->setInternetAvailability = setInternetAvailability_;
}

void ZYLHostRole::setRefreshInternet(std::function<void()> callback) {
  refreshInternet_ = std::move(callback);
  if (auto* dashboard = controller_->dashboardActions()) dashboard->refreshInternet = refreshInternet_;
}

void ZYLHostRole::internetPresentation(bool active, const std::string& status,
                                       const std::vector<HostDashboardRules::Peer>& peers,
                                       const std::string& transport, bool enabled, bool busy, bool ready) {
  // The presentation belongs to the concrete view, not to HostDashboardActions, so a missing or
  // different dashboard ends the call here.
  auto* dashboard = dynamic_cast<HostDashboardView*>(controller_->hostDashboard.data());
  if (!dashboard) return;
  // The source is looked up only when ready is true. With ready true but no source, or no function
  // to ask, the dashboard gets false.
  const bool source = ready && dependencies_.hasDesktopSource && dependencies_.hasDesktopSource();
  dashboard->internetPresentation(active, status, peers, transport, enabled, busy, source);
}

// Refers to the controller's own member, so the reference also shows a later setFindDevices() and
// must not be kept beyond the facade.
const std::function<void()>& ZYLHostRole::findDevices() const { return controller_->findDevices; }

void ZYLHostRole::setFindDevices(std::function<void()> callback) { controller_->findDevices = std::move(callback); }

}  // namespace zyl::host
