// The main window's controls: their texts, styles and actions, the menus of
// fixed entries and the menus filled from the machine (destinations, audio
// outputs, microphones).
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "platform/capture/capture_features.hpp"
#include "platform/global_queue.hpp"
#include "platform/host_name.hpp"
#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/host_dashboard_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/microphone_catalog.hpp"
#include "stream-host/window/style_views.hpp"
#include "stream-host/window/symbols.hpp"
#include "stream-host/window/window_placement.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
// The key is resolved at the moment of the call. This is why the language bindings below store
// keys and not finished texts.
QString trText(std::string_view key) { return text(Tr(key)); }

QFont monospaced(qreal size, int weight) {
  auto font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(ZYLStyle::layoutPixels(size));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// Sets two roles because labels draw their text with WindowText and buttons with ButtonText; one
// helper then serves both kinds of widget.
void setColour(QWidget* view, const QColor& colour) {
  QPalette palette = view->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);
  view->setPalette(palette);
}

void setSecondary(QLabel* label) { setColour(label, ZYLStyle::secondary(*label)); }

// The image is rendered for the screen's pixel ratio but shown at 16 logical pixels. If the symbol
// is missing the function returns before the accessible name is set, so the button keeps both its
// icon and its name. An empty description leaves the name untouched.
void setSymbol(QAbstractButton* button, std::string_view name, const QColor& tint, const QString& description = {}) {
  const auto image = ZYLSymbolImage(name, 16, button->devicePixelRatioF());
  if (image.isNull()) return;
  button->setIcon(QIcon(QPixmap::fromImage(tinted(image, tint))));
  button->setIconSize(QSize(16, 16));
  if (!description.isEmpty()) button->setAccessibleName(description);
}

// Three lines of the label's font at most.
void limitLines(QLabel* label, int lines) {
  label->setWordWrap(true);
  label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines + 2);
}

constexpr std::string_view kAudioOutputDefaultsKey = "audioOutputUID";

}  // namespace

// Connects a control to a member function through ControlBinding. The actionPerformed signal goes
// out before the member runs, so listeners hear of an action even if its handler returns early.
// The member takes no arguments and has to read the new value from the control itself.
void HostWindowController::wire(QWidget* control, std::string action, void (HostWindowController::*member)()) {
  ControlBinding::of(control).bind(this, action + ":", [this, member, action] {
    emit actionPerformed(QString::fromStdString(action));
    (this->*member)();
  });
}

// Sets the text now and stores a closure that sets it again when the bindings are run. The
// QPointer turns null when the label is destroyed, so a leftover binding does nothing.
void HostWindowController::bindLabel(QLabel* label, std::string key) {
  label->setText(trText(key));
  languageBindings.push_back([view = QPointer(label), key] {
    if (view) view->setText(trText(key));
  });
}

// The label is created without a parent, so the caller has to place it in a layout or otherwise
// take ownership. The key is moved in the last call that needs it.
QLabel* HostWindowController::localizedField(std::string key, bool wrapping) {
  auto* field = new QLabel;
  field->setWordWrap(wrapping);
  field->setTextInteractionFlags(Qt::NoTextInteraction);
  bindLabel(field, std::move(key));
  return field;
}

// Does for buttons, check boxes included, what bindLabel does for labels: one text now and the
// same key again on each run of the bindings. The button must not be null, as its text is set at
// once.
void HostWindowController::bindTitle(QAbstractButton* button, std::string key) {
  languageBindings.push_back([view = QPointer(button), key] {
    if (view) view->setText(trText(key));
  });
  button->setText(trText(key));
}

// The same text also becomes the accessible description, so screen readers get what the pointer
// shows. One closure serves both the first call and the later ones, which keeps the two texts in
// step.
void HostWindowController::bindTooltip(QWidget* view, std::string key) {
  const auto apply = [view = QPointer(view), key] {
    if (!view) return;
    view->setToolTip(trText(key));
    view->setAccessibleDescription(trText(key));
  };
  languageBindings.push_back(apply);
  apply();
}

// Returns a menu's texts in the order its index is read elsewhere. The position is the contract:
// applicationProfileAt, audioLayoutText and the setItemEnabled calls rely on it, so inserting or
// moving an entry means changing them too. Product names and technical terms are literals and stay
// the same in every language.
std::vector<std::string> HostWindowController::fixedMenuEntries(FixedMenu menu) {
  using Keys = std::vector<std::string>;
  const auto tr = [](std::initializer_list<std::string_view> keys) {
    Keys entries;
    for (const auto key : keys) entries.push_back(Tr(key));
    return entries;
  };
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a menu added later. The empty list at the end covers values outside the enum.
  switch (menu) {
    case FixedMenu::appearance:
      return tr({"mac_appearance_system", "mac_appearance_light", "mac_appearance_dark"});
    case FixedMenu::applicationProfile:
      return {"Desktop", "Steam Big Picture", "Steam Game"};
    case FixedMenu::applicationFinish:
      return tr({"mac_leave_running", "mac_close_if_opened"});
    case FixedMenu::sourceMode:
      return tr({"mac_source_display", "mac_source_application", "mac_source_window", "mac_source_region",
                 "mac_source_presenter", "mac_source_media"});
    case FixedMenu::codec:
      // HEVC has to stay at index 1, the entry that updateVideoControls greys when HEVC cannot be
      // used.
      return {"H.264", "HEVC", Tr("mac_codec_automatic")};
    case FixedMenu::encoderMode:
      return tr({"mac_encoder_hardware_preferred", "mac_encoder_hardware_only", "mac_encoder_software_only"});
    case FixedMenu::displayConfiguration:
      return tr({"mac_display_keep", "mac_display_match_stream"});
    case FixedMenu::displayRefresh:
      return tr({"mac_display_refresh_keep", "mac_display_refresh_match"});
    case FixedMenu::encoderTuning:
      return tr({"mac_encoder_tuning_automatic", "mac_encoder_tuning_lowest_latency", "mac_encoder_tuning_balanced",
                 "mac_encoder_tuning_quality"});
    case FixedMenu::scaling:
      return tr({"mac_scaling_fit", "mac_scaling_fill", "mac_scaling_stretch", "mac_scaling_pixel_perfect"});
    case FixedMenu::scalingProcessor:
      // The spatial upscaler is libswscale's bicubic scaler here.
      return {Tr("mac_scaling_processor_native"), "libswscale Bicubic"};
    case FixedMenu::chromaSampling:
      return {"4:2:0", "4:4:4"};
    case FixedMenu::colorRange:
      return tr({"mac_color_range_limited", "mac_color_range_full"});
    case FixedMenu::gamepadProfile:
      return {Tr("mac_gamepad_profile_auto"), "Xbox Series", "DualShock 4", "DualSense", "Generic HID"};
    case FixedMenu::mouseMode:
      return tr({"mac_mouse_absolute", "mac_mouse_relative"});
    case FixedMenu::touchControl:
      return tr({"mac_touch_automatic", "mac_touch_direct", "mac_gamepad", "mac_touchpad", "mac_hidden"});
    case FixedMenu::audioMode:
      return tr({"mac_audio_system", "mac_microphone", "mac_audio_mixed"});
    case FixedMenu::audioLayout:
      // audioLayoutText repeats this order for the summary label, so the two have to change
      // together.
      return {Tr("automatic"), "Stereo 2.0", "Surround 5.1", "Surround 7.1"};
    case FixedMenu::audioLocation:
      return tr({"mac_audio_location_both", "mac_audio_location_tv"});
  }
  return {};
}

// Gives the popup that belongs to a menu, or null for a value without one, which fillFixedMenus
// skips.
QComboBox* HostWindowController::fixedMenuPopup(FixedMenu menu) const {
  switch (menu) {
    case FixedMenu::appearance: return appearancePopup;
    case FixedMenu::applicationProfile: return applicationProfilePopup;
    case FixedMenu::applicationFinish: return applicationFinishPopup;
    case FixedMenu::sourceMode: return sourceModePopup;
    case FixedMenu::codec: return codecPopup;
    case FixedMenu::encoderMode: return encoderModePopup;
    case FixedMenu::displayConfiguration: return displayConfigurationPopup;
    case FixedMenu::displayRefresh: return displayRefreshPopup;
    case FixedMenu::encoderTuning: return encoderTuningPopup;
    case FixedMenu::scaling: return scalingPopup;
    case FixedMenu::scalingProcessor: return scalingProcessorPopup;
    case FixedMenu::chromaSampling: return chromaSamplingPopup;
    case FixedMenu::colorRange: return colorRangePopup;
    case FixedMenu::gamepadProfile: return gamepadProfilePopup;
    case FixedMenu::mouseMode: return mouseModePopup;
    case FixedMenu::touchControl: return touchControlPopup;
    case FixedMenu::audioMode: return audioModePopup;
    case FixedMenu::audioLayout: return audioLayoutPopup;
    case FixedMenu::audioLocation: return audioLocationPopup;
  }
  return nullptr;
}

// Refills each fixed menu with the texts of the current language and keeps its selection. The
// enumerators have to run from 0 without gaps, with kFixedMenuCount as their number, or a menu
// would be missed. The new items start out enabled, so updateVideoControls has to run afterwards
// to grey the unavailable ones again.
void HostWindowController::fillFixedMenus() {
  for (int i = 0; i < kFixedMenuCount; ++i) {
    const auto menu = static_cast<FixedMenu>(i);
    auto* popup = fixedMenuPopup(menu);
    if (!popup) continue;
    // The index is saved first because clear() resets it to -1. On a refill with 2 selected it
    // goes from 2 to -1, to 0 when the first entry is added, and back to 2.
    const int selected = popup->currentIndex();
    popup->clear();
    for (const auto& entry : fixedMenuEntries(menu)) popup->addItem(text(entry));
    // On the first fill the saved index is -1, so this is skipped and Qt's own choice, the first
    // entry, stands.
    if (selected >= 0 && selected < popup->count()) popup->setCurrentIndex(selected);
  }
}

// Sets up controls that already exist: it fills, styles and wires them, binds their titles, and
// then hands them to the dashboard. The advanced and diagnostics windows are built last, once the
// controls are configured. Without a window it does nothing.
void HostWindowController::buildUI() {
  if (!window_) return;
  const auto secondaryTint = ZYLStyle::secondary(*window_.get());

  // 1. The content view. Its least width follows the first resize (the
  // window rules), so the window still opens at its own size.
  auto* background = new ZYLBackgroundView;
  auto* layout = new QVBoxLayout(background);
  layout->setContentsMargins(0, 0, 0, 12);
  layout->setSpacing(12);
  // The main window takes ownership of the central widget, and the layout belongs to that widget,
  // so neither needs deleting here.
  window_->setCentralWidget(background);
  dashboardMinimumWidthConstraint = LayoutConstraint{background, LayoutConstraint::Kind::minimumWidth};

  // 2–4. Title, host name, phase.
  bindLabel(titleLabel, "mac_unified_share");
  titleLabel->setFont(ZYLStyle::font(23, QFont::DemiBold));
  // The host name is not translatable, so it is set once without a language binding.
  subtitleLabel->setText(text(platform::localizedHostName() + " · Linux"));
  subtitleLabel->setFont(ZYLStyle::font(13, QFont::Normal));
  setSecondary(subtitleLabel);
  phaseLabel->setFont(monospaced(11, QFont::DemiBold));
  setSecondary(phaseLabel);

  // 5–6. Appearance and application preparation.
  fillFixedMenus();
  wire(appearancePopup, "appearanceChanged", &HostWindowController::appearanceChanged);
  wire(applicationProfilePopup, "applicationProfileChanged", &HostWindowController::applicationProfileChanged);
  wire(applicationFinishPopup, "applicationSettingChanged", &HostWindowController::applicationSettingChanged);
  configureNumberField(applicationTimeoutField, "5");
  wire(applicationTimeoutField, "applicationSettingChanged", &HostWindowController::applicationSettingChanged);
  wire(applicationChooseButton, "choosePreparationApplication", &HostWindowController::choosePreparationApplication);
  wire(applicationClearButton, "clearPreparationApplication", &HostWindowController::clearPreparationApplication);
  for (auto* label : {applicationSteamStatusLabel.get(), applicationHelperLabel.get(), applicationSessionLabel.get()}) {
    label->setFont(ZYLStyle::font(13, QFont::Normal));
    setSecondary(label);
  }

  // 7–8. Sources and the trusted-devices button.
  wire(sourceModePopup, "sourceModeChanged", &HostWindowController::sourceModeChanged);
  // The placeholder goes in before the popup is wired, so adding it cannot be taken for the user
  // choosing a source.
  showSourcePlaceholder("mac_loading_sources");
  wire(sourcePopup, "sourceChanged", &HostWindowController::sourceChanged);
  setSymbol(refreshSourceButton, "arrow.clockwise", secondaryTint, "Muat ulang sumber");
  refreshSourceButton->setFlat(true);
  refreshSourceButton->setToolTip("Trusted devices");
  wire(refreshSourceButton, "showTrustedDevices", &HostWindowController::showTrustedDevices);

  // 9–12. Region, video and the HDR switch.
  for (auto* field : {regionXField.get(), regionYField.get(), regionWidthField.get(), regionHeightField.get()}) {
    configureNumberField(field, "0");
    // The four fields share one handler. As wire passes no arguments, regionChanged is not told
    // which of them was edited.
    wire(field, "regionChanged", &HostWindowController::regionChanged);
  }
  wire(codecPopup, "codecChanged", &HostWindowController::codecChanged);
  for (auto* popup : {encoderModePopup.get(), displayConfigurationPopup.get(), displayRefreshPopup.get()}) {
    wire(popup, "videoSettingChanged", &HostWindowController::videoSettingChanged);
  }
  wire(restoreDisplayToggle, "videoSettingChanged", &HostWindowController::videoSettingChanged);
  bindTooltip(restoreDisplayToggle, "mac_display_restore_tooltip");
  for (auto* popup : {encoderTuningPopup.get(), scalingPopup.get(), scalingProcessorPopup.get(),
                      chromaSamplingPopup.get(), colorRangePopup.get()}) {
    wire(popup, "videoSettingChanged", &HostWindowController::videoSettingChanged);
  }
  configureNumberField(videoFECField, "20");
  videoFECField->setFixedWidth(58);
  wire(videoFECField, "videoFECChanged", &HostWindowController::videoFECChanged);
  // The range bounds the stepper alone. The text field has a handler of its own, so typed values
  // do not pass through this limit.
  videoFECStepper->setRange(0, 255);
  videoFECStepper->setSingleStep(1);
  wire(videoFECStepper, "videoFECStepperChanged", &HostWindowController::videoFECStepperChanged);
  wire(hdrToggle, "hdrChanged", &HostWindowController::hdrChanged);
  hdrToggle->setEnabled(platform::kHDRCaptureAvailable);
  // One flag chooses both the switch's state and its explanation. updateVideoControls passes the
  // same flag to the rules when it sets the state again later.
  bindTooltip(hdrToggle,
              platform::kHDRCaptureAvailable ? "mac_hdr_available_tooltip" : "mac_hdr_unavailable_tooltip");

  // 13–15. Quality line, cursor and input.
  setSecondary(qualityLabel);
  qualityLabel->setFont(monospaced(11, QFont::Normal));
  qualityLabel->setWordWrap(false);
  // The starting values of this toggle and the input toggle are set before wiring, so they do not
  // run the setting handlers during the build.
  cursorToggle->setChecked(false);
  wire(cursorToggle, "videoSettingChanged", &HostWindowController::videoSettingChanged);
  inputToggle->setChecked(true);
  wire(inputToggle, "inputSettingChanged", &HostWindowController::inputSettingChanged);
  wire(gamepadProfilePopup, "gamepadProfileChanged", &HostWindowController::gamepadProfileChanged);
  wire(mouseModePopup, "inputSettingChanged", &HostWindowController::inputSettingChanged);
  wire(touchControlPopup, "inputSettingChanged", &HostWindowController::inputSettingChanged);
  bindTooltip(touchControlPopup, "mac_touch_tooltip");
  for (auto* label : {inputPermissionLabel.get(), capturePermissionLabel.get(), gamepadStatusLabel.get()}) {
    label->setFont(ZYLStyle::font(13, QFont::Normal));
  }

  // 16–18. Settings buttons, controller tests, login item.
  configureSettingsButton(captureSettingsButton, "mac_open_screen_recording", "openCaptureSettings",
                          [this] { openCaptureSettings(); });
  configureSettingsButton(inputSettingsButton, "mac_open_accessibility", "openInputSettings",
                          [this] { openInputSettings(); });
  configureSettingsButton(microphoneSettingsButton, "mac_open_microphone", "openMicrophoneSettings",
                          [this] { openMicrophoneSettings(); });
  wire(gamepadTestButton, "testGamepad", &HostWindowController::testGamepad);
  wire(gamepadResetButton, "resetGamepad", &HostWindowController::resetGamepad);
  wire(loginToggle, "loginItemChanged", &HostWindowController::loginItemChanged);
  // The box shows what the login service reports, not a stored preference. A status other than
  // enabled appears as unchecked.
  loginToggle->setChecked(loginItem->status() == LoginItemService::Status::enabled);

  // 19–21. Audio.
  reloadAudioOutputs();
  // The output list is read in the background, so the popup is wired while its entries are still
  // on their way. Output, mode, layout and location share one handler.
  wire(audioPopup, "audioModeChanged", &HostWindowController::audioModeChanged);
  wire(audioModePopup, "audioModeChanged", &HostWindowController::audioModeChanged);
  wire(audioLayoutPopup, "audioModeChanged", &HostWindowController::audioModeChanged);
  wire(audioLocationPopup, "audioModeChanged", &HostWindowController::audioModeChanged);
  bindTooltip(audioLocationPopup, "mac_audio_location_tooltip");
  reloadMicrophones();
  wire(microphonePopup, "passiveProfileChanged", &HostWindowController::passiveProfileChanged);
  volumeSlider->setTickPosition(QSlider::NoTicks);
  // With tracking on, the slider reports its value throughout a drag and not just on release, so
  // the volume follows the pointer.
  volumeSlider->setTracking(true);
  wire(volumeSlider, "audioChanged", &HostWindowController::audioChanged);
  volumeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  volumeLabel->setFont(monospaced(12, QFont::Medium));
  wire(muteToggle, "audioChanged", &HostWindowController::audioChanged);

  // 22–26. Destination, code, receiver tests.
  wire(destinationPicker, "addressChanged", &HostWindowController::addressChanged);
  // The code view has its own target and action and does not go through ControlBinding. The
  // closure therefore repeats what wire does: it emits the signal, then calls the member. A target
  // that is missing or of another type makes the cast null, and nothing happens.
  codeField->target = this;
  codeField->action = [](QObject* target, ZYLAccessCodeView&) {
    if (auto* controller = qobject_cast<HostWindowController*>(target)) {
      emit controller->actionPerformed("passiveProfileChanged");
      controller->passiveProfileChanged();
    }
  };
  codeField->setFixedWidth(159);
  wire(discoverButton, "discoverTV", &HostWindowController::discoverTV);
  wire(desktopStopButton, "stopDesktopSession", &HostWindowController::stopDesktopSession);
  setSymbol(discoverButton, "dot.radiowaves.left.and.right", secondaryTint);
  wire(benchmarkButton, "benchmarkTV", &HostWindowController::benchmarkTV);
  setSymbol(benchmarkButton, "gauge.with.dots.needle.50percent", secondaryTint);
  bindTooltip(benchmarkButton, "mac_benchmark_tooltip");
  wire(stabilityButton, "benchmarkStability", &HostWindowController::benchmarkStability);
  bindTooltip(stabilityButton, "mac_stability_tooltip");
  wire(recoveryTestButton, "testRecovery", &HostWindowController::testRecovery);
  bindTooltip(recoveryTestButton, "mac_recovery_tooltip");
  wire(encoderProbeButton, "probeEncoders", &HostWindowController::probeEncoders);
  bindTooltip(encoderProbeButton, "mac_encoder_probe_tooltip");
  wire(networkTestButton, "testNetwork", &HostWindowController::testNetwork);
  wire(audioAnalysisButton, "analyzeAudio", &HostWindowController::analyzeAudio);
  wire(speakerTestButton, "testSpeakers", &HostWindowController::testSpeakers);
  wire(emulatorToggle, "emulatorModeChanged", &HostWindowController::emulatorModeChanged);
  bindTooltip(emulatorToggle, "mac_emulator_tooltip");
  setSecondary(hostRouteLabel);
  hostRouteLabel->setFont(monospaced(11, QFont::Normal));

  // 27–28. Start and stop. Return starts from wherever the button is shown.
  setSymbol(castButton, "play.fill", ZYLStyle::accentInk());
  wire(castButton, "primaryAction", &HostWindowController::primaryAction);
  // Qt has separate codes for the main Return key and the Enter key of the number pad, so each
  // gets a shortcut. The button is their parent and deletes them with itself.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), castButton);
    shortcut->setContext(Qt::WindowShortcut);
    // The button is also the connection's context object. Qt drops the connection when the button
    // is destroyed, so the captured raw pointer is not used after that.
    connect(shortcut, &QShortcut::activated, castButton, [button = castButton.get()] {
      // The key goes through click() and so takes the same path to primaryAction as the mouse. A
      // start that is blocked for lack of a source or destination stays blocked for the keyboard
      // too.
      if (button->isEnabled() && button->isVisible()) button->click();
    });
  }
  // Answering Return through a default button is a feature of dialogs. In this main window the two
  // shortcuts above do that work.
  castButton->setDefault(true);
  wire(stopButton, "stop", &HostWindowController::stop);
  setSymbol(stopButton, "stop.fill", QColor(255, 59, 48));
  // There is nothing to stop yet. From the first setStreamingUI call on, the availability rules
  // decide this button.
  stopButton->setEnabled(false);

  // 29–30. Status, telemetry and summaries.
  statusLabel->setFont(ZYLStyle::font(13, QFont::DemiBold));
  telemetryLabel->setFont(monospaced(10.5, QFont::Normal));
  setSecondary(telemetryLabel);
  for (auto* label : {receiverSummaryLabel.get(), readinessSummaryLabel.get(), mainGamepadSummaryLabel.get(),
                      audioSummaryLabel.get()}) {
    label->setFont(ZYLStyle::font(13, QFont::Normal));
    setSecondary(label);
    // The limit is computed from the font's line height, so the font has to be set before this
    // call.
    limitLines(label, 3);
  }
  // Has to follow the loop, which gave this label the small font and the secondary colour; placed
  // earlier, both settings would be overwritten.
  receiverSummaryLabel->setFont(ZYLStyle::font(19, QFont::DemiBold));
  receiverSummaryLabel->setPalette(window_->palette());

  // 31–32. Buttons opening other views, and the buttons' type.
  wire(mainGamepadButton, "showGamepadSettings", &HostWindowController::showGamepadSettings);
  wire(mainAudioButton, "showAudioSettings", &HostWindowController::showAudioSettings);
  wire(diagnosticsButton, "showDiagnostics", &HostWindowController::showDiagnostics);
  wire(diagnosticGamepadButton, "testGamepad", &HostWindowController::testGamepad);
  for (auto* button : {discoverButton.get(), benchmarkButton.get(), stabilityButton.get(), recoveryTestButton.get(),
                       encoderProbeButton.get(), networkTestButton.get(), audioAnalysisButton.get(),
                       speakerTestButton.get(), gamepadTestButton.get(), gamepadResetButton.get(),
                       mainGamepadButton.get(), mainAudioButton.get(), diagnosticsButton.get(),
                       diagnosticGamepadButton.get()}) {
    button->setFont(ZYLStyle::font(13, QFont::Medium));
  }
  castButton->setFont(ZYLStyle::font(16, QFont::DemiBold));

  // 33. Bound titles, in this order.
  const std::array<std::pair<QAbstractButton*, const char*>, 23> titles = {{
      {discoverButton, "mac_find_tv"},
      {benchmarkButton, "mac_test_tv"},
      {stabilityButton, "mac_stability_3m"},
      {recoveryTestButton, "mac_test_recovery"},
      {encoderProbeButton, "mac_encoder_diagnostics"},
      {networkTestButton, "mac_test_network"},
      {audioAnalysisButton, "mac_analyze_audio"},
      {speakerTestButton, "mac_test_speaker"},
      {gamepadTestButton, "mac_test_players"},
      {gamepadResetButton, "mac_reset_upper"},
      {loginToggle, "mac_launch_at_login"},
      {applicationChooseButton, "mac_choose_application"},
      {applicationClearButton, "mac_clear"},
      {mainGamepadButton, "mac_setup_gamepad"},
      {mainAudioButton, "mac_audio_settings"},
      {diagnosticsButton, "mac_diagnostics"},
      {diagnosticGamepadButton, "mac_test_players_title"},
      {castButton, "mac_start_streaming"},
      {stopButton, "mac_stop"},
      {cursorToggle, "mac_show_cursor"},
      {inputToggle, "mac_remote_input"},
      {muteToggle, "mac_mute"},
      {emulatorToggle, "mac_adb_emulator"},
  }};
  // The array size has to match the number of pairs. With fewer pairs than 23 the rest would be
  // null pointers, and bindTitle uses its button at once; with more, the code would not compile.
  for (const auto& [button, key] : titles) bindTitle(button, key);

  // 34. The popups' font.
  for (auto* popup : {sourceModePopup.get(), sourcePopup.get(), codecPopup.get(), encoderModePopup.get(),
                      scalingPopup.get(), gamepadProfilePopup.get(), mouseModePopup.get(), touchControlPopup.get(),
                      audioPopup.get(), audioModePopup.get(), audioLayoutPopup.get(), audioLocationPopup.get(),
                      microphonePopup.get()}) {
    popup->setFont(ZYLStyle::font(13, QFont::Normal));
  }

  // 35–36. The two buttons without fields; the dashboard's test button.
  hostOptionsButton->setText("Host options");
  wire(hostOptionsButton, "showHostVideoOptions", &HostWindowController::showHostVideoOptions);
  regionButton->setText("Select Area");
  wire(regionButton, "showHostRegionOptions", &HostWindowController::showHostRegionOptions);
  wire(mainGamepadButton, "testGamepad", &HostWindowController::testGamepad);

  // 37–38. Destinations, then the dashboard with its ten controls.
  updateDestinationMenu();
  // The dashboard is given the existing controls and creates no copies, so the wiring and the
  // language bindings made above keep working inside it.
  auto* dashboard = new HostDashboardView(titleLabel, subtitleLabel, destinationPicker, sourcePopup, discoverButton,
                                          refreshSourceButton, castButton, hostOptionsButton, mainGamepadButton,
                                          regionButton);
  layout->addWidget(dashboard, 0, Qt::AlignLeft | Qt::AlignTop);
  hostDashboard = dashboard;
  // Passes on the state gathered so far, so the dashboard does not have to wait for the next
  // change to show it.
  dashboard->update(hostDashboardState);
  // The status line stays below the dashboard: the shell shows no other.
  auto* card = new ZYLCardView;
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(20, 10, 20, 10);
  cardLayout->addWidget(statusLabel);
  layout->addWidget(card);
  // The stretch takes up spare height, which keeps the dashboard and the status card together at
  // the top of a tall window.
  layout->addStretch(1);
  for (auto* field : editableFields()) {
    // Fields wired above already have a binding and are left as they are. The others get this
    // controller as their target but no action.
    if (!ControlBinding::find(field)) ControlBinding::of(field).setTarget(this);
  }

  // 39–40. The other two windows.
  buildAdvancedSettingsWindow();
  buildDiagnosticsWindow();
  dashboard->updateGeometry();
}

// The callback is optional; while it is unset, the button does nothing beyond emitting its action
// signal.
void HostWindowController::showTrustedDevices() {
  if (openLocalTrusted) openLocalTrusted();
}

// Replaces the source entries with one message and remembers its key. The message is an ordinary
// item at index 0, so the popup's index alone does not prove that a source is chosen; readers have
// to compare it with sourceItems as well.
void HostWindowController::showSourcePlaceholder(const std::string& key) {
  sourcePlaceholderKey = key;
  sourcePopup->clear();
  sourcePopup->addItem(trText(key));
}

// Rebuilds the picker and selects the entry whose id equals destinationID, so a renamed device or
// a new address does not lose the selection.
void HostWindowController::updateDestinationMenu() {
  destinationPicker->clear();
  for (const auto& destination : destinations) {
    // The whole destination is stored with its entry, because updatePrimaryActionAvailability
    // reads localAccess from there.
    destinationPicker->addItem(text(destination.name), QVariant::fromValue(destination));
    // The row just added is the last one, hence count() - 1.
    destinationPicker->setItemData(destinationPicker->count() - 1, text(destination.address), Qt::ToolTipRole);
  }
  const auto match = std::find_if(destinations.begin(), destinations.end(),
                                  [this](const ZYLHostDestination& d) { return d.id == destinationID; });
  if (match != destinations.end()) {
    // Entries were added in list order, so the distance from the start is the popup index: a match
    // on the third destination gives 2.
    destinationPicker->setCurrentIndex(static_cast<int>(match - destinations.begin()));
    return;
  }
  // This entry is added without data, which marks it as no destination. It comes after the known
  // devices: with three of them it gets index 3 and is selected.
  destinationPicker->addItem(trText("mac_no_device"));
  destinationPicker->setCurrentIndex(destinationPicker->count() - 1);
}

// Lists the outputs on a background queue and shows them on the main queue. Each call takes a new
// number and only the latest answer is used: if request 4 finishes after request 5 was made, 4 no
// longer equals outputsRequest_ and its list is dropped.
void HostWindowController::reloadAudioOutputs() {
  const int request = ++outputsRequest_;
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [audio = audioSystem, self = QPointer(this), guard = std::weak_ptr<int>(lifetime_), request] {
        // This part runs off the main thread and therefore uses the captured audio object, not the
        // controller's members.
        auto outputs = CoreAudioInfo::outputDevices(*audio);
        platform::MainQueue::async([self, guard, request, outputs = std::move(outputs)]() mutable {
          // The order matters: the controller has to be known alive before its request number is
          // read. QPointer is cleared only in the base destructor, after the controller's own
          // members are gone, while the weak pointer expires as soon as lifetime_ is released.
          if (guard.expired() || !self || request != self->outputsRequest_) return;
          self->showAudioOutputs(std::move(outputs));
        });
      });
}

// Refills the output popup and picks an entry in this order: the output selected until now, the
// saved one if there was no selection, the system default, the first in the list. If B was
// selected and the new list is A (default) and C, A is chosen.
void HostWindowController::showAudioOutputs(std::vector<CoreAudioInfo::OutputDevice> devices) {
  std::optional<std::string> wanted;
  const int selected = audioPopup->currentIndex();
  if (selected >= 0 && static_cast<std::size_t>(selected) < audioOutputs.size()) {
    // The index refers to the old list, so the uid has to be taken before that list is replaced.
    // The uid survives a change in order, which an index would not.
    wanted = audioOutputs[static_cast<std::size_t>(selected)].uid;
  } else {
    wanted = platform::UserDefaults::standard().string(kAudioOutputDefaultsKey);
  }
  audioOutputs = std::move(devices);
  // Set for an empty result too, so "listed, none found" can be told from "not listed yet".
  audioOutputsListed = true;
  audioPopup->clear();
  if (audioOutputs.empty()) {
    audioPopup->addItem(trText("mac_default_macos"));
    audioPopup->setEnabled(false);
    audioSummaryLabel->setText(trText("mac_default_audio_missing"));
    emit audioOutputsShown();
    return;
  }
  for (const auto& device : audioOutputs) {
    audioPopup->addItem(text(device.isDefault ? HostLocalization::format("mac_default_output", {device.name})
                                              : device.name));
  }
  auto chosen = std::find_if(audioOutputs.begin(), audioOutputs.end(),
                             [&](const CoreAudioInfo::OutputDevice& d) { return wanted && d.uid == *wanted; });
  if (chosen == audioOutputs.end()) {
    chosen = std::find_if(audioOutputs.begin(), audioOutputs.end(),
                          [](const CoreAudioInfo::OutputDevice& d) { return d.isDefault; });
  }
  // The early return above guarantees at least one device, so the first element exists and can be
  // used below.
  if (chosen == audioOutputs.end()) chosen = audioOutputs.begin();
  audioPopup->setCurrentIndex(static_cast<int>(chosen - audioOutputs.begin()));
  // A list that arrives during a stream must not unlock the popup.
  audioPopup->setEnabled(!streaming);
  audioSummaryLabel->setText(text(chosen->name + " · " + audioLayoutText(audioLayoutPopup->currentIndex())));
  emit audioOutputsShown();
}

// Index 0 and values outside the menu, such as -1, read as automatic.
std::string HostWindowController::audioLayoutText(int index) {
  switch (index) {
    case 1: return "Stereo 2.0";
    case 2: return "Surround 5.1";
    case 3: return "Surround 7.1";
    default: return Tr("automatic");
  }
}

// Loads the microphones and refills their popup when the answer comes. If none is found, the popup
// shows a message while the microphones list stays empty, so the count given to the availability
// rules is 0 and not 1.
void HostWindowController::reloadMicrophones() {
  const auto show = [this](std::vector<MicrophoneOption> found) {
    microphones = std::move(found);
    microphonePopup->clear();
    for (const auto& microphone : microphones) microphonePopup->addItem(text(microphone.name));
    if (microphones.empty()) microphonePopup->addItem(trText("mac_microphone_not_found"));
  };
  MicrophoneCatalog::load(audioSystem, [self = QPointer(this), guard = std::weak_ptr<int>(lifetime_),
                                        show](std::vector<MicrophoneOption> found) {
    // The show closure holds a plain pointer to the controller, so it may be called only after
    // both checks have passed.
    if (guard.expired() || !self) return;
    show(std::move(found));
  });
}

// Like wire, but for an action given as a function, so the caller can pass a lambda. The tooltip
// key also supplies the accessible name, which is set here once, while bindTooltip keeps the
// tooltip and the description up to date with the language.
void HostWindowController::configureSettingsButton(QPushButton* button, std::string tooltipKey, std::string action,
                                                   std::function<void()> perform) {
  setSymbol(button, "arrow.up.right.square", ZYLStyle::secondary(*button), trText(tooltipKey));
  // The button shows just its icon, so its meaning rests on the tooltip and the accessible name
  // set around this line.
  button->setText({});
  button->setFlat(true);
  bindTooltip(button, tooltipKey);
  // Emits the signal before performing, in the same order as wire. The function is moved into the
  // closure, which keeps it for as long as the binding lasts.
  ControlBinding::of(button).bind(this, action + ":", [this, action, perform = std::move(perform)] {
    emit actionPerformed(QString::fromStdString(action));
    perform();
  });
}

}  // namespace zyl::host
