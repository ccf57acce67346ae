// What each setting control does when the user changes it: the checks,
// the values it couples, what it stores and what it tells the host.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/host_settings_record.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kPhysicalAddressKey = "physicalTVAddress";

std::int64_t integerValue(const QLineEdit* field) {
  bool ok = false;
  const auto value = field->text().trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

std::string trimmed(const std::string& value) { return QString::fromStdString(value).trimmed().toStdString(); }

}  // namespace

void HostWindowController::sourceModeChanged() {
  updateSourceControls();
  updateVideoControls();
  refreshSources();
}

void HostWindowController::sourceChanged() {
  const auto mode = static_cast<StreamSourceMode>(std::max(0, sourceModePopup->currentIndex()));
  if (mode == StreamSourceMode::region) resetRegionToSelectedDisplayIfNeeded();
  updateVideoControls();
  updateQualityDescription();
  updatePrimaryActionAvailability();
  armReceiverSelection();
}

void HostWindowController::resetRegionToSelectedDisplayIfNeeded() {
  const int index = sourcePopup->currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= sourceItems.size()) return;
  // A display the server no longer lists has no bounds to clamp into.
  const auto display = displays->display(sourceItems[static_cast<std::size_t>(index)].displayID);
  if (!display || display->bounds.empty()) return;
  const DisplayRect bounds{display->bounds.x, display->bounds.y, display->bounds.width, display->bounds.height};
  const auto region = selectedRegion().clamped(bounds);
  regionXField->setText(QString::number(region.x));
  regionYField->setText(QString::number(region.y));
  regionWidthField->setText(QString::number(region.width));
  regionHeightField->setText(QString::number(region.height));
}

void HostWindowController::regionChanged() {
  updateQualityDescription();
  armReceiverSelection();
}

namespace {

// The video refresh every video control ends with.
void videoRefresh(HostWindowController& controller) {
  controller.updateVideoControls();
  controller.updateQualityDescription();
  controller.persistSettings(false);
  controller.armReceiverSelection();
}

}  // namespace

void HostWindowController::codecChanged() {
  // HDR travels only with HEVC.
  if (codecPopup->currentIndex() == 0) hdrToggle->setChecked(false);
  videoRefresh(*this);
}

void HostWindowController::hdrChanged() {
  if (hdrToggle->isChecked()) codecPopup->setCurrentIndex(1);
  videoRefresh(*this);
}

void HostWindowController::videoSettingChanged() { videoRefresh(*this); }

void HostWindowController::videoFECChanged() {
  const auto value = static_cast<int>(std::clamp<std::int64_t>(integerValue(videoFECField), 0, 255));
  videoFECField->setText(QString::number(value));
  videoFECStepper->setValue(value);
  videoRefresh(*this);
}

void HostWindowController::videoFECStepperChanged() {
  videoFECField->setText(QString::number(videoFECStepper->value()));
  videoRefresh(*this);
}

void HostWindowController::inputSettingChanged() {
  auto defaults = platform::UserDefaults::standard();
  defaults.set("remoteInput", inputToggle->isChecked());
  defaults.set("mouseMode", mouseModePopup->currentIndex());
  defaults.set("touchControlMode", touchControlPopup->currentIndex());
  defaults.synchronize();
  if (inputToggle->isChecked() && !permissions->accessibilityTrusted()) permissions->promptAccessibility();
  refreshPermissions();
  armReceiverSelection();
}

void HostWindowController::gamepadProfileChanged() {
  const int index = gamepadProfilePopup->currentIndex();
  if (index < 0 || index > 4) return;
  const auto selection = static_cast<MacGamepadProfileSelection>(index);
  if (service->quitFenced()) {
    refreshPermissions();
    return;
  }
  // Stored only once the worker took it: a refused profile leaves the
  // stored one as it was.
  service->setGamepadProfile(selection, [self = QPointer(this), guard = std::weak_ptr<int>(lifetime_),
                                         selection](bool accepted) {
    if (accepted) {
      auto defaults = platform::UserDefaults::standard();
      defaults.set("gamepadProfile", std::string(rawValue(selection)));
      defaults.synchronize();
    }
    if (!guard.expired() && self) self->refreshPermissions();
  });
}

void HostWindowController::audioModeChanged() {
  enableMicrophoneChoice();
  const int output = audioPopup->currentIndex();
  if (output >= 0 && static_cast<std::size_t>(output) < audioOutputs.size()) {
    audioSummaryLabel->setText(text(audioOutputs[static_cast<std::size_t>(output)].name + " · " +
                                    audioLayoutText(std::max(0, audioLayoutPopup->currentIndex()))));
  }
  refreshPermissions();
  armReceiverSelection();
}

void HostWindowController::passiveProfileChanged() {
  updatePrimaryActionAvailability();
  armReceiverSelection();
}

void HostWindowController::audioChanged() {
  updateVolumeDescription();
  auto defaults = platform::UserDefaults::standard();
  defaults.set("audioVolume", static_cast<double>(volumeSlider->value()));
  defaults.set("audioMuted", muteToggle->isChecked());
  defaults.synchronize();
  sendAudio(static_cast<float>(volumeSlider->value()) / 100.0f, muteToggle->isChecked());
}

void HostWindowController::sendAudio(float volume, bool muted) {
  audioPending_ = std::pair{volume, muted};
  if (audioInFlight_) return;
  audioInFlight_ = true;
  audioPending_.reset();
  service->updateAudio(volume, muted);
  // A drag's later moves wait for the next turn; only the last one goes.
  later([](HostWindowController& self) {
    self.audioInFlight_ = false;
    if (const auto pending = std::exchange(self.audioPending_, std::nullopt)) {
      self.sendAudio(pending->first, pending->second);
    }
  });
}

void HostWindowController::addressChanged() {
  const auto data = destinationPicker->currentData();
  if (destinationPicker->currentIndex() < 0 || data.metaType() != QMetaType::fromType<ZYLHostDestination>()) return;
  const auto destination = data.value<ZYLHostDestination>();
  destinationID = destination.id;
  destinationAddress = destination.address;
  updateDestinationMenu();
  receiverSummaryLabel->setText(text(destination.name));
  updateRouteDescription();
  updatePrimaryActionAvailability();
  persistSettings(false);
  updatePrimaryActionAvailability();
  armReceiverSelection();
}

void HostWindowController::emulatorModeChanged() {
  auto defaults = platform::UserDefaults::standard();
  if (emulatorToggle->isChecked()) {
    const auto physical = trimmed(destinationAddress);
    if (!physical.empty() && physical != kLoopback) {
      defaults.set(kPhysicalAddressKey, physical);
      defaults.synchronize();
    }
    destinationAddress = std::string(kLoopback);
    updateDestinationMenu();
    showStatus("mac_status_emulator_enabled");
  } else {
    destinationAddress = defaults.string(kPhysicalAddressKey).value_or(std::string(kDefaultReceiverAddress));
    updateDestinationMenu();
    showStatus("mac_status_physical_tv");
  }
  persistSettings(false);
  updateVideoControls();
  updateQualityDescription();
  updateRouteDescription();
  updatePrimaryActionAvailability();
  armReceiverSelection();
}

}  // namespace zyl::host
