/*
 * Creates the streaming window with all its controls and links them to the host service and to
 * Qt's window events. The constructor makes the controls, builds the layout and restores the
 * settings, and only then installs the service hooks, so that a notification finds finished
 * widgets. Notifications reach the on… handlers on the main thread, where they change the status
 * line, the active profile and the streaming state. Close, minimize and resize events pass through
 * one event filter, which turns them into hiding or a corrected size. In review mode the periodic
 * refresh doesn't start, and the bound actions can be cut off from the controller.
 */
#include "stream-host/window/host_window_controller.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/capture/system_permissions.hpp"
#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/service/application_settings.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/codec_matrix_view.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/window_placement.hpp"
#include "stream-host/window/host_dashboard_actions.hpp"
#include "stream-host/window/host_dashboard_view.hpp"
#include "stream-host/window/rules/appearance_preference.hpp"
#include "stream-host/window/style_views.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
QString trText(std::string_view key) { return text(Tr(key)); }

QComboBox* popup() { return new QComboBox; }
QPushButton* button(const QString& title = {}) { return new QPushButton(title); }
QCheckBox* checkBox(const QString& title) { return new QCheckBox(title); }
QLineEdit* textField() { return new QLineEdit; }
QLabel* label(const QString& title = {}) { return new QLabel(title); }
QLabel* wrappingLabel(const QString& title = {}) {
  auto* made = new QLabel(title);
  made->setWordWrap(true);
  return made;
}
QSlider* volume() {
  auto* slider = new QSlider(Qt::Horizontal);
  // The range has to come before the value: a new slider ends at 99 and would clamp 100. The start
  // value matches the "100%" that volumeLabel is created with.
  slider->setRange(0, 100);
  slider->setValue(100);
  return slider;
}

}  // namespace

// An empty System makes the other constructor fall back to the platform's own permissions, audio,
// login item and displays.
HostWindowController::HostWindowController(std::shared_ptr<HostServiceApi> service, bool review)
    : HostWindowController(std::move(service), review, System{}) {}

// Parts missing from system are replaced by the platform's, except the sources, tunings and
// encoder diagnostics, which are taken as they come. Controls are created without a parent, so one
// that the layout leaves out stays parentless. Inside the body, service would name the parameter
// that was already moved from, so work with the service belongs in methods, which see the member.
HostWindowController::HostWindowController(std::shared_ptr<HostServiceApi> service, bool review, System system)
    : beep([] { QApplication::beep(); }),
      streamEnginePopup(popup()),
      internetEnginePopup(popup()),
      nativeEncryptionPopup(popup()),
      service(std::move(service)),
      appearancePopup(popup()),
      sourceModePopup(popup()),
      sourcePopup(popup()),
      refreshSourceButton(button()),
      regionXField(textField()),
      regionYField(textField()),
      regionWidthField(textField()),
      regionHeightField(textField()),
      codecPopup(popup()),
      encoderModePopup(popup()),
      displayConfigurationPopup(popup()),
      displayRefreshPopup(popup()),
      restoreDisplayToggle(checkBox({})),
      encoderTuningPopup(popup()),
      scalingPopup(popup()),
      scalingProcessorPopup(popup()),
      chromaSamplingPopup(popup()),
      colorRangePopup(popup()),
      videoFECField(textField()),
      videoFECStepper(new ZYLStepper),
      hdrToggle(checkBox("HDR · HEVC Main10")),
      qualityLabel(label()),
      cursorToggle(checkBox(trText("mac_show_cursor"))),
      inputToggle(checkBox(trText("mac_remote_input"))),
      gamepadProfilePopup(popup()),
      mouseModePopup(popup()),
      touchControlPopup(popup()),
      audioPopup(popup()),
      audioModePopup(popup()),
      audioLayoutPopup(popup()),
      audioLocationPopup(popup()),
      microphonePopup(popup()),
      volumeSlider(volume()),
      volumeLabel(label("100%")),
      muteToggle(checkBox(trText("mac_mute"))),
      destinationPicker(popup()),
      codeField(new ZYLAccessCodeView),
      hostRouteLabel(label("IP Linux: —")),
      discoverButton(button(trText("mac_find_tv"))),
      benchmarkButton(button(trText("mac_test_tv"))),
      stabilityButton(button(trText("mac_stability_3m"))),
      recoveryTestButton(button(trText("mac_test_recovery"))),
      encoderProbeButton(button(trText("mac_encoder_diagnostics"))),
      networkTestButton(button(trText("mac_test_network"))),
      audioAnalysisButton(button(trText("mac_analyze_audio"))),
      speakerTestButton(button(trText("mac_test_speaker"))),
      emulatorToggle(checkBox(trText("mac_adb_emulator"))),
      castButton(button(trText("mac_start_streaming"))),
      stopButton(button(trText("mac_stop"))),
      statusLabel(wrappingLabel(trText("mac_status_preparing_engine"))),
      capturePermissionLabel(label()),
      inputPermissionLabel(label()),
      microphonePermissionLabel(label()),
      gamepadStatusLabel(wrappingLabel()),
      captureSettingsButton(button()),
      inputSettingsButton(button()),
      microphoneSettingsButton(button()),
      gamepadTestButton(button(trText("mac_test_players"))),
      gamepadResetButton(button(trText("mac_reset_upper"))),
      loginToggle(checkBox(trText("mac_launch_at_login"))),
      telemetryLabel(wrappingLabel(trText("mac_telemetry_unavailable"))),
      phaseLabel(label(trText("mac_phase_ready"))),
      receiverSummaryLabel(label(trText("mac_no_device"))),
      mainCaptureStatus(wrappingLabel(trText("mac_unified_unknown"))),
      mainInputStatus(wrappingLabel(trText("mac_unified_unknown"))),
      mainMicrophoneStatus(wrappingLabel(trText("mac_unified_unknown"))),
      readinessSummaryLabel(wrappingLabel(trText("mac_checking_permissions"))),
      mainGamepadSummaryLabel(wrappingLabel(trText("mac_checking_gamepad"))),
      audioSummaryLabel(wrappingLabel(trText("mac_checking_audio"))),
      advancedQualityLabel(wrappingLabel()),
      applicationProfilePopup(popup()),
      applicationSteamStatusLabel(wrappingLabel()),
      applicationHelperLabel(wrappingLabel(trText("mac_none"))),
      applicationChooseButton(button(trText("mac_choose_application"))),
      applicationClearButton(button(trText("mac_clear"))),
      applicationFinishPopup(popup()),
      applicationTimeoutField(textField()),
      applicationSessionLabel(wrappingLabel(trText("mac_idle"))),
      diagnosticsButton(button(trText("mac_diagnostics"))),
      mainGamepadButton(button(trText("mac_setup_gamepad"))),
      mainAudioButton(button(trText("mac_audio_settings"))),
      diagnosticGamepadButton(button(trText("mac_test_players_title"))),
      desktopStatusLabel(wrappingLabel("Belum ada sesi")),
      desktopStopButton(button("Hentikan sesi")),
      titleLabel(label("ZYL Stream")),
      subtitleLabel(label()),
      hostOptionsButton(button("Host options")),
      regionButton(button("Select Area")),
      review(review),
      permissions(system.permissions ? std::move(system.permissions) : platform::makeSystemPermissions()),
      audioSystem(system.audio ? std::move(system.audio) : platform::systemAudio()),
      loginItem(system.loginItem ? std::move(system.loginItem) : systemLoginItem()),
      displays(system.displays ? std::move(system.displays) : platform::systemDisplayService()),
      sourceCatalog_(std::move(system.sources)),
      tunings_(std::move(system.tunings)),
      encoderDiagnostics_(std::move(system.encoderDiagnostics)) {
  ZYLStyle::registerFonts();

  window_.reset(new QMainWindow);
  window_->setWindowTitle("ZYL Stream");
  window_->resize(kMainWindowContentSize.width, kMainWindowContentSize.height);
  window_->setMinimumSize(kMainWindowMinimum.width, kMainWindowMinimum.height);
  center(*window_.get());
  // Installed before buildUI(), so the events of the main window pass through eventFilter() from
  // the start.
  window_->installEventFilter(this);

  buildUI();
  // Set once more because building the layout can change the window's size. eventFilter() lets
  // exactly this size of the main window through without correcting it.
  window_->resize(kMainWindowContentSize.width, kMainWindowContentSize.height);
  center(*window_.get());

  restoreSettings();
  showSourcePlaceholder("mac_waiting_for_source");
  // Has to follow buildUI() and restoreSettings(): a hook called on the main thread runs its
  // handler at once, on the widgets as they are.
  installServiceNotifications();
  // A window under review gets neither the timer nor the first device search, both of which
  // startRefreshing() sets off.
  if (!review) startRefreshing();
  startEditTracking();
}

HostWindowController::~HostWindowController() { teardown(); }

// May run more than once: stopping a stopped timer does nothing, and the connections are dropped
// together with their list.
void HostWindowController::teardown() {
  if (refreshTimer) refreshTimer->stop();
  if (editObserver) {
    for (const auto& connection : *editObserver) QObject::disconnect(connection);
    editObserver.reset();
  }
}

// The job is queued even when the caller is already on the main thread, so it runs after the
// current turn. It is dropped if the controller is gone by then.
void HostWindowController::later(std::function<void(HostWindowController&)> job) {
  platform::MainQueue::async([self = QPointer(this), guard = std::weak_ptr<int>(lifetime_), job = std::move(job)] {
    if (guard.expired() || !self) return;
    job(*self);
  });
}

void HostWindowController::installServiceNotifications() {
  // Each hook holds the controller weakly and hops to the main thread.
  const auto weakly = [this](auto handler) {
    // Wraps a handler into a callable that accepts whatever arguments the service passes. The
    // token is tested here on the calling thread and again after the hop, because the controller
    // can go away in between.
    return [self = QPointer(this), guard = std::weak_ptr<int>(lifetime_), handler](const auto&... arguments) {
      if (guard.expired()) return;
      // Copies the arguments into the job. The service passes references, which may be gone by the
      // time the main queue gets to it.
      auto job = [handler, arguments...](HostWindowController& controller) { handler(controller, arguments...); };
      // On the main thread the handler runs before the service's call returns, so its effect shows
      // at once. Queuing here too would let later code on that thread run ahead of it.
      if (platform::MainQueue::isCurrent()) {
        if (self) job(*self);
        return;
      }
      platform::MainQueue::async([self, guard, job] {
        if (guard.expired() || !self) return;
        job(*self);
      });
    };
  };
  service->setOnStatus(weakly([](HostWindowController& c, const std::string& text) { c.onStatus(text); }));
  service->setOnDesktopProfile(
      weakly([](HostWindowController& c, const StreamProfile& profile) { c.onDesktopProfile(profile); }));
  service->setOnDesktopChanged(weakly([](HostWindowController& c) { c.onDesktopChanged(); }));
  service->setOnSessionStarted(weakly([](HostWindowController& c) { c.onSessionStarted(); }));
  service->setOnSessionEnded(weakly([](HostWindowController& c) { c.onSessionEnded(); }));
  service->setOnRemoteCastAccepted(
      weakly([](HostWindowController& c, const std::string& address, const std::string& name, const std::string& kind) {
        c.onRemoteCastAccepted(address, name, kind);
      }));
  service->setOnApplicationState(
      weakly([](HostWindowController& c, const MacApplicationSessionState& state) { c.onApplicationState(state); }));
}

void HostWindowController::startRefreshing() {
  refreshTimer = std::make_unique<QTimer>();
  refreshTimer->setInterval(1000);
  connect(refreshTimer.get(), &QTimer::timeout, this, [self = QPointer(this), guard = std::weak_ptr<int>(lifetime_)] {
    if (!guard.expired() && self) self->refreshState();
  });
  refreshTimer->start();
  // The timer first fires after a full second, so the first state is read here.
  refreshState();
  // After the creator's turn, so that a findDevices installed in it is the one called.
  later([](HostWindowController& controller) {
    // Tested when the job runs and not when it is queued, since a stream or a benchmark may have
    // begun in between.
    if (controller.review || controller.streaming || controller.benchmarkingTV) return;
    // Goes straight to the hook and not through discoverTV(), so the button stays enabled, no wait
    // is timed and the status line shows no search.
    if (controller.findDevices) controller.findDevices();
  });
}

std::vector<QLineEdit*> HostWindowController::editableFields() const {
  return {regionXField, regionYField, regionWidthField, regionHeightField, videoFECField, applicationTimeoutField};
}

void HostWindowController::startEditTracking() {
  std::vector<QMetaObject::Connection> connections;
  for (auto* field : editableFields()) {
    // textEdited reports typing only. Values set by the program, as when settings are restored,
    // therefore don't count as edits.
    connections.push_back(connect(field, &QLineEdit::textEdited, this, [this, field = QPointer(field)] {
      textDidChange(field);
    }));
  }
  // Kept so that teardown() can cut each connection.
  editObserver = std::move(connections);
}

// Records that a field holds typed text that hasn't been taken over yet. Only fields bound to this
// controller count, so after isolateReviewActions() has cleared the targets, typing no longer
// marks anything.
void HostWindowController::textDidChange(QLineEdit* field) {
  if (!field || field->isReadOnly()) return;
  const auto* binding = ControlBinding::find(field);
  if (!binding || binding->target() != this) return;
  // A field is listed once, however much is typed. Entering 1920 sends four signals, but only the
  // first adds an entry and calls draftChanged, as long as that entry stays in the list.
  if (std::any_of(pendingTextEdits.begin(), pendingTextEdits.end(),
                  [field](const QPointer<QLineEdit>& pending) { return pending == field; })) {
    return;
  }
  pendingTextEdits.emplace_back(field);
  if (draftChanged) draftChanged();
}

void HostWindowController::onStatus(const std::string& text) {
  // The service sends finished text with no key to translate, so the key of the previous status
  // has to go.
  localizedStatus.reset();
  displayStatus(text);
}

void HostWindowController::onDesktopProfile(const StreamProfile& profile) { activeProfile = profile; }

void HostWindowController::onDesktopChanged() { refreshDesktopStatus(); }

void HostWindowController::onSessionStarted() {
  // A benchmark opens sessions of its own, and these must not switch the window into its streaming
  // state. onSessionEnded() makes the same test, so that start and end stay paired.
  if (benchmarkingTV) return;
  setStreamingUI(true);
}

void HostWindowController::onSessionEnded() {
  if (benchmarkingTV) return;
  // The profile belonged to the session that ended. It goes first, so the steps below don't run
  // with it still set.
  activeProfile.reset();
  updateQualityDescription();
  setStreamingUI(false);
  armReceiverSelection();
  returnStatusToIdle();
}

void HostWindowController::onRemoteCastAccepted(const std::string& address, const std::string& displayName,
                                                const std::string&) {
  // From here on receiverCredentials() uses the address of the device that was accepted, whatever
  // the picker shows. The kind the service sends along is not used.
  destinationAddress = address;
  showLocalizedStatus("mac_status_remote_cast", {displayName});
}

void HostWindowController::onApplicationState(const MacApplicationSessionState& state) {
  const auto label = state.label();
  applicationSessionLabel->setText(text(label));
  // Idle changes only the session label. Showing it in the status line as well would overwrite a
  // message that has nothing to do with the application.
  if (state.kind == MacApplicationSessionState::Case::idle) return;
  localizedStatus.reset();
  displayStatus(label);
}

void HostWindowController::hostStarted() {
  // Set before the calls below, so that they already find the engine marked as started.
  hostEngineStarted = true;
  showLocalizedStatus("mac_status_ready_for_tv", {});
  refreshSources();
  updatePrimaryActionAvailability();
  armReceiverSelection();
}

void HostWindowController::showStartupError(const std::string& description) {
  // Cleared, so that a change of language leaves the message as it is.
  localizedStatus.reset();
  displayStatus(description);
  castButton->setEnabled(false);
  // The tooltip keeps the reason on the disabled button after the status line has moved on to
  // something else.
  castButton->setToolTip(text(description));
}

HostDashboardActions* HostWindowController::dashboardActions() const {
  // Null when there is no dashboard or when it doesn't implement the actions, so callers have to
  // test the result.
  return dynamic_cast<HostDashboardActions*>(hostDashboard.data());
}

void HostWindowController::appearanceChanged() {
  const auto preference = hostAppearancePreference(appearancePopup->currentIndex());
  if (!preference) return;
  // Stores the preference's own name and not the row number, so reordering the popup wouldn't
  // change what a saved value means.
  platform::UserDefaults::standard().set(kAppearanceDefaultsKey, std::string(rawValue(*preference)));
  apply(*preference);
  showLocalizedStatus("mac_status_appearance_applied", {title(*preference)});
}

// Compares addresses only, so a dialog or any other window counts as other.
HostWindowKind HostWindowController::kindOf(const QWidget* window) const {
  if (window == window_.get()) return HostWindowKind::main;
  if (window == advancedWindowController.get()) return HostWindowKind::advancedSettings;
  return HostWindowKind::other;
}

// Closing only hides the window. Its controls and their values survive and can be shown again, and
// the false answer makes eventFilter() swallow the close event.
bool HostWindowController::windowShouldClose(QWidget* window) {
  window->hide();
  return false;
}

void HostWindowController::windowDidMiniaturize(QWidget* window) {
  if (window != window_.get()) return;
  // The minimized flag is cleared before hiding, because otherwise the window would still be
  // minimized when it is shown next. Other windows minimize in the usual way.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->hide();
}

// Gives the size the window should have but doesn't resize it, which is left to eventFilter(). On
// the way it sets the layout's minimum width to that of the window's kind, so layout and answer
// follow the same limit.
WindowSize HostWindowController::windowWillResize(QWidget* window, WindowSize proposed) {
  const auto kind = kindOf(window);
  const auto minimum = resizeMinimum(kind);
  if (kind == HostWindowKind::main && dashboardMinimumWidthConstraint) {
    dashboardMinimumWidthConstraint->setConstant(minimum.width);
  }
  if (kind == HostWindowKind::advancedSettings && advancedMinimumWidthConstraint) {
    advancedMinimumWidthConstraint->setConstant(minimum.width);
  }
  return resizeAnswer(kind, proposed);
}

void HostWindowController::windowDidResize(QWidget* window) {
  if (kindOf(window) == HostWindowKind::advancedSettings) {
    // Set again on each resize, so the extra width goes to the page and not to the sidebar.
    if (advancedSidebarWidthConstraint) advancedSidebarWidthConstraint->setConstant(kAdvancedSidebarWidth);
    return;
  }
  if (hostDashboard) hostDashboard->updateGeometry();
}

// Returns true only for a refused close, which stops the event there. In the other cases the
// window still handles the event itself after the filter has looked at it.
bool HostWindowController::eventFilter(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QWidget*>(watched);
  if (!window || (window != window_.get() && window != advancedWindowController.get())) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (!windowShouldClose(window)) {
        // An event filter that returns true keeps the event from the window, so the refusal has to
        // be marked on the event here.
        event->ignore();
        return true;
      }
      return false;
    case QEvent::WindowStateChange:
      if (window->windowState() & Qt::WindowMinimized) {
        // Not from inside the state change itself.
        QMetaObject::invokeMethod(
            this, [this, target = QPointer(window)] { if (target) windowDidMiniaturize(target); },
            Qt::QueuedConnection);
      }
      return false;
    case QEvent::Resize: {
      const auto size = static_cast<QResizeEvent*>(event)->size();
      const WindowSize proposed{size.width(), size.height()};
      // The size the controller opens the main window with stays as it is.
      const bool ownSize = window == window_.get() && proposed == kMainWindowContentSize;
      if (!ownSize) {
        // Suppose 600 × 400 is answered with 800 × 500: the correction is queued, because resizing
        // from within a resize event would nest the two. It then brings an event of its own with
        // 800 × 500, and if that is answered with itself, the code goes on to windowDidResize().
        const auto answer = windowWillResize(window, proposed);
        if (answer != proposed) {
          QMetaObject::invokeMethod(
              this, [target = QPointer(window), answer] { if (target) target->resize(answer.width, answer.height); },
              Qt::QueuedConnection);
          // Skips windowDidResize() for a size that is about to be replaced, since the queued
          // resize reports the final one.
          return false;
        }
      }
      windowDidResize(window);
      return false;
    }
    default:
      return false;
  }
}

// Lists the controls by hand because some may sit in no window and can't be found by walking a
// widget tree. A control added to the class has to be added here too, or isolateReviewActions()
// misses it while it has no parent.
std::vector<QWidget*> HostWindowController::controls() const {
  return {streamEnginePopup, internetEnginePopup, nativeEncryptionPopup, appearancePopup, sourceModePopup,
          sourcePopup, refreshSourceButton, regionXField, regionYField, regionWidthField, regionHeightField,
          codecPopup, encoderModePopup, displayConfigurationPopup, displayRefreshPopup, restoreDisplayToggle,
          encoderTuningPopup, scalingPopup, scalingProcessorPopup, chromaSamplingPopup, colorRangePopup,
          videoFECField, videoFECStepper, hdrToggle, qualityLabel, cursorToggle, inputToggle, gamepadProfilePopup,
          mouseModePopup, touchControlPopup, audioPopup, audioModePopup, audioLayoutPopup, audioLocationPopup,
          microphonePopup, volumeSlider, volumeLabel, muteToggle, destinationPicker, codeField, hostRouteLabel,
          discoverButton, benchmarkButton, stabilityButton, recoveryTestButton, encoderProbeButton,
          networkTestButton, audioAnalysisButton, speakerTestButton, emulatorToggle, castButton, stopButton,
          statusLabel, capturePermissionLabel, inputPermissionLabel, microphonePermissionLabel, gamepadStatusLabel,
          captureSettingsButton, inputSettingsButton, microphoneSettingsButton, gamepadTestButton,
          gamepadResetButton, loginToggle, telemetryLabel, phaseLabel, receiverSummaryLabel, mainCaptureStatus,
          mainInputStatus, mainMicrophoneStatus, readinessSummaryLabel, mainGamepadSummaryLabel, audioSummaryLabel,
          advancedQualityLabel, applicationProfilePopup, applicationSteamStatusLabel, applicationHelperLabel,
          applicationChooseButton, applicationClearButton, applicationFinishPopup, applicationTimeoutField,
          applicationSessionLabel, diagnosticsButton, mainGamepadButton, mainAudioButton, diagnosticGamepadButton,
          desktopStatusLabel, desktopStopButton, titleLabel, subtitleLabel, hostOptionsButton, regionButton};
}

void HostWindowController::isolateReviewActions(QWidget* view) {
  if (!view) return;
  // Bindings that point to another target are left alone, as are views without a binding.
  if (auto* binding = ControlBinding::find(view); binding && binding->target() == this) {
    // Page selection in the advanced settings keeps both target and action, so a reviewer can
    // still move between the pages. Any other action is removed along with its target.
    if (binding->action().empty()) binding->clearTarget();
    else if (binding->action() != "selectAdvancedSettingsPage:") {
      binding->clearTarget();
      binding->clearAction();
    }
  }
  // Direct children are enough, as each call goes one level deeper. A recursive search here would
  // visit deep widgets once for each ancestor.
  for (auto* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) isolateReviewActions(child);
}

// Covers the dashboard, the three windows and then the loose controls. A window that hasn't been
// created is null and is skipped by the first test of the recursive method.
void HostWindowController::isolateReviewActions() {
  if (auto* dashboard = dashboardActions()) dashboard->isolateActionsForReview();
  isolateReviewActions(window_.get());
  isolateReviewActions(advancedWindowController.get());
  isolateReviewActions(diagnosticsWindowController.get());
  for (auto* control : controls()) {
    // Controls with a parent are left to the walks above, so only the parentless ones are handled
    // here.
    if (control && !control->parent()) isolateReviewActions(control);
  }
  showLocalizedStatus("mac_status_ui_review", {});
}

void HostWindowController::configureNumberField(QLineEdit* field, const QString& placeholder) {
  field->setPlaceholderText(placeholder);
  field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  field->setFont(font);
  // Accepts whole numbers from 0 up, so a minus sign can't be typed. The field is the validator's
  // parent and deletes it.
  auto* validator = new QIntValidator(0, INT_MAX, field);
  QLocale locale = QLocale::c();
  // Group separators are refused because the fields are later read as plain digits: a typed
  // "1,920" would fail to parse and count as 0. The C locale keeps this the same under any system
  // language.
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  validator->setLocale(locale);
  field->setValidator(validator);
  field->setFixedWidth(54);
}

// The view asks for its text and streaming state through callbacks that hold the controller
// weakly. Once the controller or its label is gone they give "Unknown" and false, so the view may
// outlive it. Its lifetime is up to the parent.
RuntimeCodecMatrixView* HostWindowController::makeCodecMatrixView(QWidget* parent) {
  const QPointer<HostWindowController> self(this);
  return new RuntimeCodecMatrixView(
      [self] {
        return self && self->advancedQualityLabel ? self->advancedQualityLabel->text().toStdString() : std::string("Unknown");
      },
      [self] { return self && self->streaming; }, CodecMatrixSource::runtime(), parent);
}

}  // namespace zyl::host
