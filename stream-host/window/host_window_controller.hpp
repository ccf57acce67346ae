#pragma once
// The controller of the host's windows: it owns every control of the host
// interface, the main window, the advanced settings window and the
// diagnostics window, listens to the host service and refreshes once a
// second. Main thread only; it never waits on the service: it reads the
// service's published snapshots and makes calls that return at once.
#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "smart-client/bridge/smart_fence.hpp"
#include "stream-host/capture/core_audio_info.hpp"
#include "stream-host/catalog/text_format.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/service/host_service_api.hpp"
#include "stream-host/window/layout_constraint.hpp"
#include "stream-host/window/owned_control.hpp"
#include "stream-host/window/rules/host_dashboard_snapshot.hpp"
#include "stream-host/window/rules/host_destination.hpp"
#include "stream-host/window/rules/microphone_option.hpp"
#include "stream-host/window/rules/window_size_rules.hpp"
#include "stream-host/window/window_slot.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QWidget;

namespace zyl::host {

class RuntimeCodecMatrixView;
class HostDashboardActions;
class ZYLAccessCodeView;

class HostWindowController : public QObject {
  Q_OBJECT

 public:
  // The status line as a catalog key and its arguments, so that a change
  // of language can show it again.
  struct LocalizedStatus {
    std::string key;
    std::vector<FormatArgument> arguments;
  };
  // The request panel's start step: the panel's fence and the chosen input
  // devices (bits 1 keyboard, 2 pointer, 4 game controllers).
  using LocalRequestStart = std::function<void(std::shared_ptr<smart::ZYLSmartFence>, int inputDevices)>;
  using LocalRequest = std::function<void(const ZYLHostDestination&, const std::string& source,
                                          const std::string& profile, int inputDevices, bool sendNow,
                                          LocalRequestStart start)>;

  HostWindowController(std::shared_ptr<HostServiceApi> service, bool review);
  ~HostWindowController() override;
  HostWindowController(const HostWindowController&) = delete;
  HostWindowController& operator=(const HostWindowController&) = delete;

  // The main window: the controller's own until cleared, then the one
  // handed over (setWindow), which someone else owns.
  QMainWindow* window() const { return window_.get(); }
  // Empties the main window slot (deleting the controller's own window)
  // and follows `window`, which may be nothing.
  void setWindow(QMainWindow* window) { window_.borrow(window); }
  // The dashboard's callbacks and popover, while a dashboard exists.
  HostDashboardActions* dashboardActions() const;

  // Host service notifications.
  void onStatus(const std::string& text);
  void onDesktopProfile(const StreamProfile& profile);
  void onDesktopChanged();
  void onSessionStarted();
  void onSessionEnded();
  void onRemoteCastAccepted(const std::string& address, const std::string& displayName, const std::string& kind);
  void onApplicationState(const MacApplicationSessionState& state);

  // The status line: the text as it stands.
  void displayStatus(const std::string& text);
  // Stores the key and arguments and shows the text in the interface language.
  void showLocalizedStatus(std::string key, std::vector<FormatArgument> arguments);

  // The host service started: the engine counts as started and the status
  // says the host is ready, then the sources, the primary action and the
  // receiver selection follow.
  void hostStarted();
  // The start failed (the host role logs it): the description shown as it
  // is, casting off. Nothing retries.
  void showStartupError(const std::string& description);
  // Filled by the source list, the control availability and the receiver
  // arm; until those exist there is nothing for them to do.
  void refreshSources() {}
  void updatePrimaryActionAvailability() {}
  void armReceiverSelection() {}

  // Settings. restoreSettings() loads the controls from the defaults;
  // persistSettings() writes them, the engine choice only when committed,
  // and always ends the pending edits; prepareSharedSettings() reloads the
  // two engine controls. engineDraftChanged() tells whether those differ
  // from what is stored.
  void restoreSettings();
  void persistSettings(bool commitEngine);
  void prepareSharedSettings();
  bool engineDraftChanged() const;
  // Asks, as a sheet of the advanced settings window, whether to reset the
  // page it shows; nothing without that window or while it shows a sheet.
  void resetAdvancedSettings();
  void applyAdvancedDefaults();
  void showDiagnostics();

  // The appearance menu's action.
  void appearanceChanged();

  // Refreshes what follows the service, once a second.
  void refreshState();
  // Refreshes the desktop sessions the window shows.
  void refreshDesktopStatus();

  // A user's edit of a text field: the field joins the pending edits once,
  // when it is editable and targets this controller.
  void textDidChange(QLineEdit* field);

  // The codec matrix panel for the advanced settings window: its details
  // show the quality summary and a recheck waits while a stream runs;
  // "Unknown" and not streaming once this controller is gone.
  RuntimeCodecMatrixView* makeCodecMatrixView(QWidget* parent);

  // Window rules, for the main and the advanced settings window.
  bool windowShouldClose(QWidget* window);
  void windowDidMiniaturize(QWidget* window);
  WindowSize windowWillResize(QWidget* window, WindowSize proposed);
  void windowDidResize(QWidget* window);

  // Clears the bindings of controls under `view` that target this
  // controller, except the advanced settings' page selection.
  void isolateReviewActions(QWidget* view);
  // The same for the dashboard, the three windows and the controls not yet
  // placed in one; then the status line says the window is under review.
  void isolateReviewActions();

  // Numeric entry: placeholder, right-aligned monospaced digits at 11
  // points, whole numbers from 0 without grouping, 54 wide.
  static void configureNumberField(QLineEdit* field, const QString& placeholder);
  // No privacy panes on Linux: there is nothing to open.
  static void openPrivacyPane(const std::string& anchor);

  // Members, in declaration order (every Part of the host window reads and
  // writes them directly, on the main thread).
  OwnedControl<QComboBox> streamEnginePopup, internetEnginePopup, nativeEncryptionPopup;
  const std::shared_ptr<HostServiceApi> service;
  OwnedControl<QComboBox> appearancePopup, sourceModePopup, sourcePopup;
  OwnedControl<QPushButton> refreshSourceButton;
  std::vector<StreamSourceDescriptor> sourceItems;
  int sourceReloadGeneration = 0;
  std::optional<std::string> sourcePlaceholderKey;
  OwnedControl<QLineEdit> regionXField, regionYField, regionWidthField, regionHeightField;
  OwnedControl<QComboBox> codecPopup, encoderModePopup, displayConfigurationPopup, displayRefreshPopup;
  OwnedControl<QCheckBox> restoreDisplayToggle;
  OwnedControl<QComboBox> encoderTuningPopup, scalingPopup, scalingProcessorPopup, chromaSamplingPopup,
      colorRangePopup;
  OwnedControl<QLineEdit> videoFECField;
  OwnedControl<QSpinBox> videoFECStepper;
  OwnedControl<QCheckBox> hdrToggle;
  OwnedControl<QLabel> qualityLabel;
  OwnedControl<QCheckBox> cursorToggle, inputToggle;
  OwnedControl<QComboBox> gamepadProfilePopup, mouseModePopup, touchControlPopup, audioPopup;
  std::vector<CoreAudioInfo::OutputDevice> audioOutputs;
  OwnedControl<QComboBox> audioModePopup, audioLayoutPopup, audioLocationPopup, microphonePopup;
  std::vector<MicrophoneOption> microphones;
  OwnedControl<QSlider> volumeSlider;
  OwnedControl<QLabel> volumeLabel;
  OwnedControl<QCheckBox> muteToggle;
  OwnedControl<QComboBox> destinationPicker;
  std::string destinationAddress, destinationID;
  std::vector<ZYLHostDestination> destinations;
  std::function<void()> findDevices;
  OwnedControl<ZYLAccessCodeView> codeField;
  std::optional<bool> receiverRequiresConnectionCode;
  std::optional<std::string> automaticAccessCode;
  int receiverPolicyGeneration = 0;
  OwnedControl<QLabel> hostRouteLabel;
  OwnedControl<QPushButton> discoverButton;
  bool discoveringReceivers = false;
  OwnedControl<QPushButton> benchmarkButton, stabilityButton, recoveryTestButton, encoderProbeButton,
      networkTestButton, audioAnalysisButton, speakerTestButton;
  OwnedControl<QCheckBox> emulatorToggle;
  OwnedControl<QPushButton> castButton, stopButton;
  OwnedControl<QLabel> statusLabel;
  OwnedControl<QLabel> capturePermissionLabel, inputPermissionLabel, microphonePermissionLabel;
  OwnedControl<QLabel> gamepadStatusLabel;
  OwnedControl<QPushButton> captureSettingsButton, inputSettingsButton, microphoneSettingsButton;
  OwnedControl<QPushButton> gamepadTestButton, gamepadResetButton;
  OwnedControl<QCheckBox> loginToggle;
  OwnedControl<QLabel> telemetryLabel, phaseLabel, receiverSummaryLabel;
  OwnedControl<QLabel> mainCaptureStatus, mainInputStatus, mainMicrophoneStatus, readinessSummaryLabel,
      mainGamepadSummaryLabel, audioSummaryLabel, advancedQualityLabel;
  OwnedControl<QComboBox> applicationProfilePopup;
  OwnedControl<QLabel> applicationSteamStatusLabel, applicationHelperLabel;
  OwnedControl<QPushButton> applicationChooseButton, applicationClearButton;
  OwnedControl<QComboBox> applicationFinishPopup;
  OwnedControl<QLineEdit> applicationTimeoutField;
  OwnedControl<QLabel> applicationSessionLabel;
  OwnedControl<QPushButton> diagnosticsButton, mainGamepadButton, mainAudioButton, diagnosticGamepadButton;
  WindowSlot<QWidget> advancedWindowController;
  std::unique_ptr<QWidget> diagnosticsWindowController;
  OwnedControl<QLabel> desktopStatusLabel;
  OwnedControl<QPushButton> desktopStopButton;
  std::optional<std::pair<std::string, std::string>> desktopSettingsTarget;
  std::vector<QPointer<QWidget>> advancedPages;
  int selectedAdvancedPage = 0;
  QPointer<QWidget> advancedSidebar;
  QPointer<QWidget> advancedContentHost;
  std::optional<LayoutConstraint> advancedSidebarWidthConstraint, advancedMinimumWidthConstraint;
  // Minimal forms of the dashboard's remaining controls until the window's
  // own controls take their place.
  OwnedControl<QLabel> titleLabel, subtitleLabel;
  OwnedControl<QPushButton> hostOptionsButton, regionButton;
  QPointer<QWidget> hostDashboard;
  bool internetMode = false;
  std::function<void()> openInternetOptions, openLocalTrusted;
  LocalRequest openLocalRequest;
  HostDashboardSnapshot hostDashboardState;
  std::optional<LayoutConstraint> dashboardMinimumWidthConstraint;
  std::unique_ptr<QTimer> refreshTimer;
  bool streaming = false, benchmarkingTV = false, hostEngineStarted = false;
  QPointer<QMessageBox> benchmarkAlert;
  std::optional<StreamProfile> activeProfile;
  std::vector<std::function<void()>> languageBindings;
  std::optional<LocalizedStatus> localizedStatus;
  bool embedded = false;
  std::function<void()> openSharedSettings;
  std::vector<QPointer<QLineEdit>> pendingTextEdits;
  std::function<void()> draftChanged;
  std::optional<std::vector<QMetaObject::Connection>> editObserver;
  const bool review;

 signals:
  // After each refreshState() and refreshDesktopStatus(): the views that
  // show the service's state follow these.
  void stateRefreshed();
  void desktopStatusRefreshed();
  // Each text the status line shows, as it is shown.
  void statusShown(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildUI();
  void showSourcePlaceholder();
  void installServiceNotifications();
  void startRefreshing();
  void startEditTracking();
  void teardown();
  // Every field whose edits form the settings draft, each once.
  std::vector<QLineEdit*> editableFields() const;
  // All controls, in declaration order, for the review isolation of those
  // not yet placed in a window.
  std::vector<QWidget*> controls() const;
  HostWindowKind kindOf(const QWidget* window) const;
  // Runs `job` on a later main-queue turn while the controller lives.
  void later(std::function<void(HostWindowController&)> job);

  WindowSlot<QMainWindow> window_;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace zyl::host
