// The settings: between the user defaults (and the keychain's access code)
// and the controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/capture/capture_features.hpp"
#include "platform/keychain.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/service/application_launch.hpp"
#include "stream-host/service/application_settings.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/appearance_preference.hpp"
#include "stream-host/window/rules/host_settings_record.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The stored value is a string, and only "encrypted" selects the second entry of the encryption
// popup; a missing key or other text selects the first.
constexpr std::string_view kMediaEncryptionKey = "localMediaEncryption";

std::optional<std::string> storedEncryption() {
  return platform::UserDefaults::standard().string(kMediaEncryptionKey);
}

// A number field's whole value as the field shows it; 0 when it holds none.
std::int64_t integerValue(const QLineEdit* field) {
  // toLongLong rejects text with trailing letters and numbers too large for 64 bits, so " 42 "
  // gives 42 while "12px" and an empty field give 0.
  bool ok = false;
  const auto value = field->text().trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

// A combo box reports index -1 when nothing is selected, so both ends are tested before an index
// reaches a vector. With three entries, 0 to 2 pass while -1 and 3 fail.
bool within(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

// The advanced settings pages' title keys, by page number.
constexpr std::array<std::string_view, 8> kAdvancedPageTitles = {
    "mac_page_audio",   "mac_page_video",        "mac_page_input",   "mac_page_network",
    "mac_page_encoder", "mac_page_applications", "mac_page_devices", "stream_engine_title"};

}  // namespace

// Reads one record from the defaults and pushes it into the controls, then refreshes the labels
// and enabled states derived from them. The audio output and microphone lists must be filled
// beforehand, because the saved devices are looked up in them. persistSettings makes the opposite
// trip, and the popup indices are the stored values, so reordering a popup's entries changes what
// an already saved setting means.
void HostWindowController::restoreSettings() {
  const auto defaults = platform::UserDefaults::standard();
  const auto record = HostSettingsRecord::read(defaults, platform::kHDRCaptureAvailable);

  // The engine and encryption popups are set from the defaults directly, since engineDraftChanged
  // later compares them with those same stored values.
  prepareSharedSettings();
  appearancePopup->setCurrentIndex(static_cast<int>(storedAppearancePreference(defaults)));
  applicationProfilePopup->setCurrentIndex(record.applicationSelectedProfile);
  // Reads the profile popup's current index, so it has to follow the line that restores that
  // popup.
  loadApplicationSettings();
  sourceModePopup->setCurrentIndex(record.sourceMode);

  destinationID = record.destinationDeviceID;
  destinationAddress = record.tvAddress;
  updateDestinationMenu();
  receiverSummaryLabel->setText(text(destinationAddress.empty() ? Tr("mac_no_device") : destinationAddress));
  emulatorToggle->setChecked(record.adbEmulatorMode);
  // Emulator mode replaces the stored address with the loopback one. The summary label was filled
  // just before, from the stored address, and updateDestinationMenu runs again because the address
  // has changed since its first call.
  if (record.adbEmulatorMode) {
    destinationAddress = "127.0.0.1";
    updateDestinationMenu();
  }
  // The result has two parts: text for the field, and a stored code that the field cannot show.
  // The second is kept in heldAccessCode, with a note beside the field, so that persistSettings
  // can take it into account when the field is left empty.
  const auto code = restoredAccessCode(readAccessCode(platform::Keychain(), defaults));
  codeField->setStringValue(text(code.field));
  heldAccessCode = code.held;
  codeField->setNote(code.held ? text(heldAccessCodeNote(*code.held)) : QString());

  codecPopup->setCurrentIndex(record.videoCodec);
  encoderModePopup->setCurrentIndex(record.encoderMode);
  displayConfigurationPopup->setCurrentIndex(record.displayConfiguration);
  displayRefreshPopup->setCurrentIndex(record.displayRefreshPolicy);
  restoreDisplayToggle->setChecked(record.restoreDisplayAfterStreaming);
  encoderTuningPopup->setCurrentIndex(record.encoderTuning);
  scalingPopup->setCurrentIndex(record.scalingMode);
  scalingProcessorPopup->setCurrentIndex(record.scalingProcessor);
  chromaSamplingPopup->setCurrentIndex(record.chromaSampling);
  colorRangePopup->setCurrentIndex(record.colorRange);

  // The percentage lives in two controls that must agree; persistSettings reads the text field and
  // not the stepper.
  videoFECField->setText(QString::number(record.videoFECPercentage));
  videoFECStepper->setValue(record.videoFECPercentage);
  hdrToggle->setChecked(record.hdr);
  regionXField->setText(QString::number(record.regionX));
  regionYField->setText(QString::number(record.regionY));
  regionWidthField->setText(QString::number(record.regionWidth));
  regionHeightField->setText(QString::number(record.regionHeight));
  cursorToggle->setChecked(record.showCursor);
  inputToggle->setChecked(record.remoteInput);

  // With no stored profile the choice is automatic. The enum's number doubles as the popup index,
  // which is also how persistSettings turns it back.
  const auto profile = record.gamepadProfile.value_or(MacGamepadProfileSelection::automatic);
  gamepadProfilePopup->setCurrentIndex(static_cast<int>(profile));
  // The worker's answer changes nothing: the popup shows the choice either way.
  if (!service->quitFenced()) service->setGamepadProfile(profile, {});

  mouseModePopup->setCurrentIndex(record.mouseMode);
  touchControlPopup->setCurrentIndex(record.touchControlMode);
  audioModePopup->setCurrentIndex(record.audioMode);
  audioLayoutPopup->setCurrentIndex(record.audioLayout);
  // The output is saved by its identifier rather than its position, since positions shift as
  // devices come and go. A match at the third entry selects index 2, so audioOutputs must stay in
  // the popup's order; a device that is no longer listed leaves the popup's selection alone.
  if (record.audioOutputUID) {
    const auto match = std::find_if(audioOutputs.begin(), audioOutputs.end(),
                                    [&](const CoreAudioInfo::OutputDevice& device) { return device.uid == *record.audioOutputUID; });
    if (match != audioOutputs.end()) audioPopup->setCurrentIndex(static_cast<int>(match - audioOutputs.begin()));
  }
  audioLocationPopup->setCurrentIndex(record.muteLocalAudio ? 1 : 0);
  if (record.microphoneID) {
    const auto match = std::find_if(microphones.begin(), microphones.end(),
                                    [&](const MicrophoneOption& option) { return option.id == *record.microphoneID; });
    if (match != microphones.end()) microphonePopup->setCurrentIndex(static_cast<int>(match - microphones.begin()));
  }
  // The slider takes whole numbers, so the stored volume is rounded to the nearest: 49.6 becomes
  // 50, where a plain cast would give 49.
  volumeSlider->setValue(static_cast<int>(std::lround(record.audioVolume)));
  muteToggle->setChecked(record.audioMuted);

  updateQualityDescription();
  updateSourceControls();
  updateVideoControls();
  // Depends on the audio mode popup and the microphone list, so it comes after both have been used
  // above.
  enableMicrophoneChoice();
  updateVolumeDescription();
  updateRouteDescription();
}

// The microphone can be chosen only while idle, in audio mode 1 or 2, and with at least one device
// listed. Mode 0 or an unselected mode popup (-1) disables it. Call this again whenever one of
// those inputs changes.
void HostWindowController::enableMicrophoneChoice() {
  const int mode = audioModePopup->currentIndex();
  microphonePopup->setEnabled(!streaming && (mode == 1 || mode == 2) && !microphones.empty());
}

// Sets both popups back to what is stored, after which engineDraftChanged finds no difference.
// Index 0 stands for any engine other than smart, and for unencrypted media.
void HostWindowController::prepareSharedSettings() {
  streamEnginePopup->setCurrentIndex(
      selectedStreamEngine(platform::UserDefaults::standard()) == ZYLStreamEngine::smart ? 1 : 0);
  nativeEncryptionPopup->setCurrentIndex(storedEncryption() == "encrypted" ? 1 : 0);
}

// Tells whether the engine or encryption popup differs from the stored choice, that is, whether an
// edit awaits persistSettings(true). With smart stored and the engine popup at 0, the answer is
// true before encryption is even looked at.
bool HostWindowController::engineDraftChanged() const {
  // An engine popup with no entries has index -1, which would otherwise count as a change.
  if (streamEnginePopup->count() == 0) return false;
  const bool smart = selectedStreamEngine(platform::UserDefaults::standard()) == ZYLStreamEngine::smart;
  if (streamEnginePopup->currentIndex() != (smart ? 1 : 0)) return true;
  const auto encryption = storedEncryption();
  // No stored encryption counts as unencrypted, matching how prepareSharedSettings fills the
  // popup.
  if (!encryption) return nativeEncryptionPopup->currentIndex() != 0;
  return nativeEncryptionPopup->currentIndex() != (*encryption == "encrypted" ? 1 : 0);
}

// Collects the controls into a fresh record and writes it, then saves the access code separately.
// The engine and encryption choices go through writeEngine only when commitEngine is true; callers
// passing false leave an uncommitted choice in the popups.
void HostWindowController::persistSettings(bool commitEngine) {
  auto defaults = platform::UserDefaults::standard();
  HostSettingsRecord record;
  if (commitEngine) {
    record.engine = streamEnginePopup->currentIndex() == 0 ? ZYLStreamEngine::native : ZYLStreamEngine::smart;
    record.mediaEncrypted = nativeEncryptionPopup->currentIndex() == 1;
    record.writeEngine(defaults);
  }
  // Every persist ends the tracking of pending edits.
  pendingTextEdits.clear();
  // Runs after the pending edits are cleared and any engine choice is written, so a listener that
  // checks for drafts sees the settled state. The callback may be unset.
  if (draftChanged) draftChanged();

  record.tvAddress = destinationAddress;
  record.destinationDeviceID = destinationID;
  record.adbEmulatorMode = emulatorToggle->isChecked();
  record.sourceMode = sourceModePopup->currentIndex();
  record.videoCodec = codecPopup->currentIndex();
  record.encoderMode = encoderModePopup->currentIndex();
  record.displayConfiguration = displayConfigurationPopup->currentIndex();
  record.displayRefreshPolicy = displayRefreshPopup->currentIndex();
  record.restoreDisplayAfterStreaming = restoreDisplayToggle->isChecked();
  record.encoderTuning = encoderTuningPopup->currentIndex();
  record.scalingMode = scalingPopup->currentIndex();
  record.scalingProcessor = scalingProcessorPopup->currentIndex();
  record.chromaSampling = chromaSamplingPopup->currentIndex();
  record.colorRange = colorRangePopup->currentIndex();
  // The clamp works on the 64-bit value before narrowing to int, so a huge entry cannot wrap: 300
  // becomes 255, -5 becomes 0, and unreadable text becomes 0.
  record.videoFECPercentage = static_cast<int>(std::clamp<std::int64_t>(integerValue(videoFECField), 0, 255));
  record.hdr = hdrToggle->isChecked();
  record.regionX = integerValue(regionXField);
  record.regionY = integerValue(regionYField);
  record.regionWidth = integerValue(regionWidthField);
  record.regionHeight = integerValue(regionHeightField);
  record.showCursor = cursorToggle->isChecked();
  record.remoteInput = inputToggle->isChecked();
  // The range check comes before the cast so that -1, an empty selection, never becomes an enum
  // value. It is recorded as no choice, which restoreSettings reads as automatic.
  const int profile = gamepadProfilePopup->currentIndex();
  record.gamepadProfile = profile >= 0 && profile <= 4 ? std::optional(static_cast<MacGamepadProfileSelection>(profile))
                                                      : std::nullopt;
  record.mouseMode = mouseModePopup->currentIndex();
  record.touchControlMode = touchControlPopup->currentIndex();
  record.audioMode = audioModePopup->currentIndex();
  record.audioLayout = audioLayoutPopup->currentIndex();
  // The popup index is also the index into audioOutputs. With nothing selected the identifier
  // stays unset in the record; the microphone below follows the same rule.
  if (within(audioPopup->currentIndex(), audioOutputs.size())) {
    record.audioOutputUID = audioOutputs[static_cast<std::size_t>(audioPopup->currentIndex())].uid;
  }
  record.muteLocalAudio = audioLocationPopup->currentIndex() == 1;
  if (within(microphonePopup->currentIndex(), microphones.size())) {
    record.microphoneID = microphones[static_cast<std::size_t>(microphonePopup->currentIndex())].id;
  }
  if (within(sourcePopup->currentIndex(), sourceItems.size())) {
    const auto& item = sourceItems[static_cast<std::size_t>(sourcePopup->currentIndex())];
    // A source without a window is recorded with window 0.
    record.source = HostSettingsRecord::Source{item.displayID, item.windowID.value_or(0), item.applicationBundleID};
  }
  record.write(defaults);

  const std::string typed = codeField->stringValue().toStdString();
  // The typed text and the held code are weighed together, so an empty field is not simply taken
  // as the new code. The defaults are synchronized afterwards because this call receives them too.
  const auto status = saveAccessCode(accessCodeToSave(typed, heldAccessCode), platform::Keychain(), defaults);
  defaults.synchronize();
  // All three conditions matter: after a failed save or with an empty field, the held code and its
  // note must stay, as nothing has replaced them.
  if (status == platform::kKeychainSuccess && !typed.empty() && heldAccessCode) {
    // A typed code has replaced the one the field could not show.
    heldAccessCode.reset();
    codeField->setNote({});
  }
  // The code is not kept, and the user must know it.
  if (status != platform::kKeychainSuccess) showMessage(platform::KeychainError(status).what());
}

// Asks for confirmation before resetting the selected page. open() returns at once, so the reset
// itself happens in the finished handler.
void HostWindowController::resetAdvancedSettings() {
  auto* window = advancedWindowController.get();
  // A message box that is already a direct child of the window means a question is still open, so
  // a second click does not stack another one.
  if (!window || window->findChild<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly)) return;
  // Keeps the index inside the eight titles.
  const auto page = static_cast<std::size_t>(std::clamp(selectedAdvancedPage, 0, 7));
  auto* alert = new QMessageBox(window);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // Blocks the settings window while the question is open. That keeps the user from switching
  // pages there, which matters because applyAdvancedDefaults reads selectedAdvancedPage again
  // after the answer.
  alert->setWindowModality(Qt::WindowModal);
  alert->setText(text("Reset kategori " + Tr(kAdvancedPageTitles[page]) + "?"));
  alert->setInformativeText("Kategori lain, trust dan izin perangkat tidak diubah.");
  alert->addButton("Batal", QMessageBox::RejectRole);
  auto* reset = alert->addButton("Reset kategori", QMessageBox::AcceptRole);
  // Closing the box by any way other than the reset button leaves the settings untouched. The
  // QPointer covers a controller destroyed while the question was open.
  connect(alert, &QMessageBox::finished, this, [self = QPointer(this), alert, reset] {
    if (self && alert->clickedButton() == reset) self->applyAdvancedDefaults();
  });
  alert->open();
}

// Puts one page's controls at their defaults, then lets persistSettings store them as if the user
// had made the edits. Values that persistSettings does not collect are written or removed in the
// page's own case.
void HostWindowController::applyAdvancedDefaults() {
  const auto selectFirst = [](std::initializer_list<QComboBox*> popups) {
    for (auto* popup : popups) popup->setCurrentIndex(0);
  };
  auto defaults = platform::UserDefaults::standard();
  switch (selectedAdvancedPage) {
    case 0:
      selectFirst({audioModePopup, audioLayoutPopup, audioPopup, audioLocationPopup, microphonePopup});
      volumeSlider->setValue(100);
      muteToggle->setChecked(false);
      // persistSettings does not copy the volume or mute controls into its record, so both are
      // stored here.
      defaults.set("audioVolume", 100);
      defaults.set("audioMuted", false);
      break;
    case 1:
      selectFirst({codecPopup, encoderModePopup, displayConfigurationPopup, displayRefreshPopup});
      restoreDisplayToggle->setChecked(true);
      selectFirst({scalingPopup, scalingProcessorPopup, chromaSamplingPopup, colorRangePopup});
      hdrToggle->setChecked(false);
      cursorToggle->setChecked(false);
      regionXField->setText("0");
      regionYField->setText("0");
      regionWidthField->setText("1280");
      regionHeightField->setText("720");
      break;
    case 2:
      inputToggle->setChecked(true);
      gamepadProfilePopup->setCurrentIndex(0);
      defaults.remove("gamepadProfile");
      // The running service is told as well as the popup, unless in review mode or once quitting
      // has been fenced.
      if (!review && !service->quitFenced()) service->setGamepadProfile(MacGamepadProfileSelection::automatic, {});
      selectFirst({mouseModePopup, touchControlPopup});
      break;
    case 3:
      emulatorToggle->setChecked(false);
      // Both controls are set, as in restoreSettings, so the stepper continues from the number
      // shown.
      videoFECField->setText("20");
      videoFECStepper->setValue(20);
      break;
    case 4:
      encoderTuningPopup->setCurrentIndex(0);
      break;
    case 5:
      // The application settings are kept per profile and outside the record. They are cleared
      // first and the popup moved to the first profile, so that the reload shows the reset values
      // for that profile.
      MacApplicationSettings::reset(defaults);
      defaults.remove("applicationSelectedProfile");
      applicationProfilePopup->setCurrentIndex(0);
      loadApplicationSettings();
      break;
    case 7:
      // Only the popups change here: the call below passes false, so the stored engine and
      // encryption stay until persistSettings(true), and engineDraftChanged reports any difference
      // meanwhile.
      selectFirst({streamEnginePopup, nativeEncryptionPopup});
      break;
    // Page 6 and unknown page numbers have nothing to reset; returning here also skips the write
    // and the "defaults restored" status.
    default:
      return;
  }
  // False keeps a reset of one page from committing an unconfirmed engine choice made on another.
  persistSettings(false);
  updateVideoControls();
  enableMicrophoneChoice();
  updateQualityDescription();
  updateVolumeDescription();
  updateRouteDescription();
  updatePrimaryActionAvailability();
  if (!review) {
    updatePrimaryActionAvailability();
    armReceiverSelection();
  }
  showLocalizedStatus("mac_status_defaults_restored", {});
}

// Fills the application controls for the profile selected in the popup, so set the popup before
// calling. It also runs after a reset of the applications page.
void HostWindowController::loadApplicationSettings() {
  const int index = applicationProfilePopup->currentIndex();
  // Only indices 0 to 2 map to a profile; an empty selection falls back to desktop instead of
  // casting -1.
  const auto profile = index >= 0 && index <= 2 ? static_cast<MacApplicationProfile>(index) : MacApplicationProfile::desktop;
  const auto settings = MacApplicationSettings::load(profile, platform::UserDefaults::standard());
  applicationHelperLabel->setText(text(settings.helperName.value_or(Tr("mac_none"))));
  applicationFinishPopup->setCurrentIndex(static_cast<int>(settings.finishBehavior));
  applicationTimeoutField->setText(QString::number(settings.exitTimeout));
  applicationClearButton->setEnabled(settings.helperPath.has_value() && !streaming);
  // The exit timeout can be edited only when the finish behaviour is to close a launched
  // application, and not during streaming.
  applicationTimeoutField->setEnabled(!streaming &&
                                      settings.finishBehavior == MacApplicationFinishBehavior::closeIfLaunched);
  applicationSteamStatusLabel->setText(text(MacApplicationLaunch::steamStatus()));
  const auto snapshot = service->state().current();
  // Without a snapshot, or before any application state is published, the label shows the idle
  // state.
  const auto state = snapshot && snapshot->applicationState ? *snapshot->applicationState : MacApplicationSessionState::idle();
  applicationSessionLabel->setText(text(state.label()));
}

}  // namespace zyl::host
