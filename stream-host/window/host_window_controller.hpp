#pragma once
// The controller of the host's windows: it owns every control of the host
// interface, the main window, the advanced settings window and the
// diagnostics window, listens to the host service and refreshes once a
// second. Main thread only; it never waits on the service: it reads the
// service's published snapshots and makes calls that return at once.
#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/permissions.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "stream-host/capture/core_audio_info.hpp"
#include "stream-host/catalog/text_format.hpp"
#include "stream-host/engine/encoder_diagnostics.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/service/host_service_api.hpp"
#include "stream-host/window/layout_constraint.hpp"
#include "stream-host/window/owned_control.hpp"
#include "stream-host/window/rules/host_dashboard_snapshot.hpp"
#include "stream-host/window/rules/host_destination.hpp"
#include "stream-host/window/rules/microphone_option.hpp"
#include "stream-host/window/rules/preparation_application.hpp"
#include "stream-host/window/rules/selected_profile.hpp"
#include "stream-host/window/rules/window_size_rules.hpp"
#include "stream-host/window/window_slot.hpp"

class QAbstractButton;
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
  // devices (bits 1 keyboard, 2 pointer, 4 game controllers); `completion`
  // gets the stream request's error, or nothing once the player committed,
  // on the main queue, whether or not the window still exists.
  using LocalRequestStart = std::function<void(std::shared_ptr<smart::ZYLSmartFence>, int inputDevices,
                                               std::function<void(std::exception_ptr)> completion)>;
  using LocalRequest = std::function<void(const ZYLHostDestination&, const std::string& source,
                                          const std::string& profile, int inputDevices, bool sendNow,
                                          LocalRequestStart start)>;

  // What the window asks of the machine; each absent one is the machine's own.
  struct System {
    std::shared_ptr<platform::Permissions> permissions;
    std::shared_ptr<platform::AudioSystem> audio;
    std::shared_ptr<LoginItemService> loginItem;
    std::shared_ptr<platform::DisplayService> displays = nullptr;  // bounds and pixel widths for region sources
    // The capture sources of a mode, asked on a worker thread; may throw
    // (the description is shown). None: the X display's catalog.
    std::function<std::vector<StreamSourceDescriptor>(StreamSourceMode)> sources = {};
    // The tunings an encoder offers. None: the codec layer's, asked once
    // per codec and mode (software encoders do not change while we run).
    std::function<std::set<StreamEncoderTuning>(StreamVideoCodec, StreamEncoderMode)> tunings = {};
    // The encoder diagnostics, run on a worker thread. None: the engine's
    // over the stored codec inspection.
    std::function<std::vector<EncoderProbeResult>(const std::optional<StreamProfile>&)> encoderDiagnostics = {};
  };
  HostWindowController(std::shared_ptr<HostServiceApi> service, bool review);
  HostWindowController(std::shared_ptr<HostServiceApi> service, bool review, System system);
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

  // The colours the window's indicators take.
  enum class Tone { red, orange, green, secondary, accent };
  // The status line's colour for a text: red words first, then green ones,
  // else the accent; case is ignored.
  static Tone statusTone(const std::string& text);
  // The status line: the text as it stands, coloured by its words. Leaves
  // localizedStatus alone.
  void displayStatus(const std::string& text);
  // Stores the key and arguments and shows the text in the interface
  // language, so a change of language can show it again.
  void showStatus(std::string key, std::vector<FormatArgument> arguments = {});
  void showLocalizedStatus(std::string key, std::vector<FormatArgument> arguments) {
    showStatus(std::move(key), std::move(arguments));
  }
  // A text without a key (an error description, the engine's words): kept
  // as it is through a change of language.
  void showMessage(const std::string& text);
  // The system beep after a refusal (the application's own unless a test
  // replaces it).
  std::function<void()> beep;

  // Language bindings: a label, a button's title or a view's tooltip set
  // from a catalog key now and by each run of languageBindings.
  QLabel* localizedField(std::string key, bool wrapping);
  void bindTitle(QAbstractButton* button, std::string key);
  void bindTooltip(QWidget* view, std::string key);

  // The menus of fixed entries, one entry per case in the cases' order.
  enum class FixedMenu {
    appearance, applicationProfile, applicationFinish, sourceMode, codec, encoderMode, displayConfiguration,
    displayRefresh, encoderTuning, scaling, scalingProcessor, chromaSampling, colorRange, gamepadProfile, mouseMode,
    touchControl, audioMode, audioLayout, audioLocation
  };
  static constexpr int kFixedMenuCount = 19;
  // The entries in the interface language of the moment.
  static std::vector<std::string> fixedMenuEntries(FixedMenu menu);
  QComboBox* fixedMenuPopup(FixedMenu menu) const;
  // Refills every fixed menu, keeping each one's selected index.
  void fillFixedMenus();

  // The source menu's single placeholder entry, remembered by key.
  void showSourcePlaceholder(const std::string& key);
  // Rebuilds the destination menu from `destinations`; selects the one of
  // `destinationID`, else a trailing "no device" entry.
  void updateDestinationMenu();
  // Asks the audio system for its outputs off the main thread (the machine
  // may take seconds to answer); the menu follows when the answer comes,
  // keeping the chosen device (else the stored one, the default, the first).
  void reloadAudioOutputs();
  // The machine's microphones, asked off the main thread; the menu follows
  // when the answer comes.
  void reloadMicrophones();
  // The audio summary's layout words for a layout menu index.
  static std::string audioLayoutText(int index);
  // An image-only button that opens a system setting, with a bound tooltip.
  void configureSettingsButton(QPushButton* button, std::string tooltipKey, std::string action,
                               std::function<void()> perform);

  // Recomputes the permission, readiness and controller indicators from the
  // machine and from the engine's last answers; asks the engine again
  // without waiting.
  void refreshPermissions();
  // One card of the diagnostics window: title, hint and the test's button.
  QWidget* diagnosticRow(std::string titleKey, std::string hintKey, QPushButton* button);

  // The host service started: the engine counts as started and the status
  // says the host is ready, then the sources, the primary action and the
  // receiver selection follow.
  void hostStarted();
  // The start failed (the host role logs it): the description shown as it
  // is, casting off. Nothing retries.
  void showStartupError(const std::string& description);
  // The source menu: a load of the mode's sources on a worker thread (it
  // talks to the X server), applied on the main queue while no later load
  // has begun.
  void refreshSources();
  // Selects the stored source again, else the first.
  void restoreSourceSelection();
  // The region of the four region fields, x and y at least 0, sizes at least 2.
  StreamRegion selectedRegion() const;

  // Idle or streaming: every control that depends on it, then the video controls.
  void setStreamingUI(bool on);
  // Enables and disables video controls and items; never changes a selection.
  void updateVideoControls();
  // Tuning items, the fallback to automatic and the popup.
  void updateEncoderTuningAvailability(bool editable);
  void updatePrimaryActionAvailability();
  void updateSourceControls();
  void updateQualityDescription();
  void updateRouteDescription();
  void updateVolumeDescription();
  // Hands the chosen profile to the service for receivers that connect
  // later, or clears the arm; returns at once.
  void armReceiverSelection();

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
  // Shows the preparation-application settings of the chosen profile.
  void loadApplicationSettings();
  void showDiagnostics();
  // An information sheet on the main window; without one, a modal alert
  // that returns once it is answered.
  void showInfo(const std::string& title, const std::string& message);
  void showHelp();
  void showAbout();

  // The appearance menu's action.
  void appearanceChanged();

  // Actions of the window's controls. Those whose behaviour is not built
  // yet do nothing.
  void applicationProfileChanged();
  void applicationSettingChanged();
  // Asks, as a sheet of the advanced settings window, for the desktop entry
  // of an application to prepare; anything else chosen is ignored.
  void choosePreparationApplication();
  // Stores the entry at `path` for the profile selected now, when it is an
  // application's entry.
  void preparationApplicationChosen(const std::string& path);
  void clearPreparationApplication();
  // The engine menus form a draft: only the draft's watcher is told.
  void streamEngineChanged();
  void sourceModeChanged();
  void sourceChanged();
  void showTrustedDevices();
  void regionChanged();
  void codecChanged();
  void videoSettingChanged();
  void videoFECChanged();
  void videoFECStepperChanged();
  void hdrChanged();
  void inputSettingChanged();
  void gamepadProfileChanged();
  void openCaptureSettings();
  void openInputSettings();
  void openMicrophoneSettings();
  // The engine's test of the virtual controllers (none while a quit holds
  // the host); the controller status instead when it refuses or does not
  // answer within 2 s.
  void testGamepad();
  // Resets the virtual controllers; the status says so whatever the engine
  // answers.
  void resetGamepad();
  void loginItemChanged();
  void audioModeChanged();
  void passiveProfileChanged();
  void audioChanged();
  void addressChanged();
  // Asks the shell for a new search for local destinations, unless under
  // review, streaming or benchmarking a receiver. The status line says it
  // searches, and what it found once the shell answers (or nothing came
  // within kDeviceSearchWait); the button waits meanwhile.
  void discoverTV();
  static constexpr std::chrono::seconds kDeviceSearchWait{10};
  // The receiver benchmark: refusals with their status and beep, then the
  // streaming look while the service tries its profiles; the report ends it.
  void benchmarkTV();
  // The report as a window-modal alert kept in `benchmarkAlert`; its first
  // button starts the benchmark again on a later main-queue turn.
  void showBenchmarkReport(const TVBenchmarkReport& report);
  // The 180-second stability gate of the selected profile; refuses silently.
  void benchmarkStability();
  // The self-tests. Each disables only its own button and shows its
  // progress; the completion (on the main queue, ignored once the controller
  // is gone) sets the button again and reports, or shows the error and beeps.
  void testRecovery();
  void probeEncoders();
  void testNetwork();
  void analyzeAudio();
  void testSpeakers();
  void emulatorModeChanged();
  // Stops the running stream, else starts one.
  void primaryAction();
  // Offers the current display to the chosen local-access destination
  // through the shell's request panel. The display, the trust records and
  // the input devices on offer are read off the main thread; the panel
  // opens on a later main-queue turn, or the failure's description shows.
  void cast();
  // Stops the activity the host is bound to; the window leaves streaming
  // when the service answers, whatever it answers.
  void stop();
  // Stops the desktop session the window shows.
  void stopDesktopSession();
  // The shell's discovered destinations replace the list; the chosen one's
  // address is taken when it is still listed. A search the user asked for
  // ends here.
  void updateDestinations(std::vector<ZYLHostDestination> found);
  // The controls as the profile rules read them. The source menu must have
  // a selected item inside `sourceItems`.
  ProfileControls profileControls() const;
  StreamProfile selectedProfile() const;
  // The receiver's address and access code; without both, the status says
  // what is missing and the beep sounds.
  std::optional<std::pair<std::string, std::string>> receiverCredentials();
  void showGamepadSettings();
  void showAudioSettings();
  void showHostVideoOptions();
  void showHostRegionOptions();

  // The advanced settings window: built once with the controls; its pages
  // are shown by page number (the sidebar lists them in its own order).
  struct SettingsRow {
    std::string labelKey;  // empty: the view spans both columns
    QWidget* view;
  };
  void buildAdvancedSettingsWindow();
  QWidget* section(std::string titleKey, std::string_view symbol, std::optional<std::string> subtitleKey,
                   int labelWidth, std::vector<SettingsRow> rows);
  QWidget* settingsPage(std::string titleKey, std::string_view symbol, std::vector<QWidget*> cards);
  QWidget* settingsNote(std::string titleKey, std::string bodyKey, std::string_view symbol);
  // Nothing for a page outside the pages or once the content host is gone.
  void selectAdvancedPage(int page);
  // The page is the sender's "tag" property.
  void selectAdvancedSettingsPage(QObject* sender);
  void showAdvancedSettings(int page);
  // Forces the region fields inside the selected source's display.
  void resetRegionToSelectedDisplayIfNeeded();
  // Shows every text again in the interface language of the moment.
  void languageDidChange();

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
  // No privacy panes on Linux: there is nothing to open. A test may count
  // the calls.
  static void openPrivacyPane(const std::string& anchor);
  static std::function<void(const std::string&)>& privacyPaneHook();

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
  bool audioOutputsListed = false;  // the first listing has come back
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
  // A stored code the field cannot show, kept for the next save while the field stays empty.
  std::optional<std::string> heldAccessCode;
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
  // What the indicators read: the machine's permissions and the engine's
  // last answers (the state the proxy starts with until one arrives).
  std::shared_ptr<platform::Permissions> permissions;
  std::shared_ptr<platform::AudioSystem> audioSystem;
  std::shared_ptr<LoginItemService> loginItem;
  std::shared_ptr<platform::DisplayService> displays;
  EngineTelemetry engineSnapshot;
  MacGamepadBackendStatus gamepadBackend = MacGamepadBackendStatus::unavailable("Engine belum aktif");

 Q_SIGNALS:
  // After each refreshState() and refreshDesktopStatus(): the views that
  // show the service's state follow these.
  void stateRefreshed();
  void desktopStatusRefreshed();
  // Each text the status line shows, as it is shown.
  void statusShown(const QString& text);
  // The output menu shows a list the audio system answered.
  void audioOutputsShown();
  // A control's action, by name, as a user's gesture sends it.
  void actionPerformed(const QString& action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildUI();
  void buildDiagnosticsWindow();
  // Binds a control's gesture to one of the controller's actions.
  void wire(QWidget* control, std::string action, void (HostWindowController::*member)());
  // Sets a label's text from a key now and on each relabelling.
  void bindLabel(QLabel* label, std::string key);
  void showPermissionIndicators();
  void store(EngineTelemetry telemetry);
  void store(MacGamepadBackendStatus status);
  void installServiceNotifications();
  void startRefreshing();
  // The engine's and the machine's answers for the refresh, each asked
  // again only once the previous answer came.
  void askEngine();
  void askMachine();
  void showAudioOutputs(std::vector<CoreAudioInfo::OutputDevice> devices);
  // The user's device search ends: the button back, the status says what came.
  void endDeviceSearch(const std::vector<ZYLHostDestination>& found);
  // The status line leaves a live session's report once nothing runs.
  void returnStatusToIdle();
  void applySources(std::vector<StreamSourceDescriptor> sources, StreamSourceMode mode, int generation);
  void applySourceError(const std::string& description, int generation);
  std::set<StreamEncoderTuning> supportedTunings(StreamVideoCodec codec, StreamEncoderMode mode);
  void startEditTracking();
  void teardown();
  // The microphone menu is open to choice only outside a stream, for the
  // modes that take a microphone, when there is one.
  void enableMicrophoneChoice();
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
  // The volume sent to the host: one request per main-queue turn, the
  // latest value of a drag following on the next turn.
  void sendAudio(float volume, bool muted);
  bool audioInFlight_ = false;
  std::optional<std::pair<float, bool>> audioPending_;
  bool telemetryAsked_ = false, gamepadAsked_ = false, configuredAsked_ = false, machineAsked_ = false;
  std::optional<std::string> steamStatus_;
  int deviceSearch_ = 0;     // the user's latest search; a later answer ends only it
  int outputsRequest_ = 0;   // the latest output list asked for; older answers are dropped
  std::function<std::vector<StreamSourceDescriptor>(StreamSourceMode)> sourceCatalog_;
  std::function<std::set<StreamEncoderTuning>(StreamVideoCodec, StreamEncoderMode)> tunings_;
  std::function<std::vector<EncoderProbeResult>(const std::optional<StreamProfile>&)> encoderDiagnostics_;
  // A self-test's failure: the description shown, then the beep.
  void showFailure(const std::exception_ptr& error);
  // The benchmark's and the stability gate's common start and end.
  void enterReceiverTest();
  void leaveReceiverTest();
  std::map<std::pair<StreamVideoCodec, StreamEncoderMode>, std::set<StreamEncoderTuning>> tuningCache_;
};

}  // namespace zyl::host
