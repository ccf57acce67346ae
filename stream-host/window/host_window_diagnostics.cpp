// The host's self-tests behind the diagnostics window: recovery of a running
// stream, the encoder diagnostics, the receiver's network, audio and
// speakers, and the virtual controllers' test and reset.
#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <memory>
#include <variant>

#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/diagnostic_reports.hpp"

namespace zyl::host {
namespace {

// The controller the completion may still reach, or null once it is gone.
struct Weak {
  QPointer<HostWindowController> self;
  std::weak_ptr<int> guard;
  HostWindowController* get() const { return guard.expired() ? nullptr : self.data(); }
};

bool within(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

// The engine's own time-out for the controller test; the window stops
// waiting then even when the service's queue is still busy.
constexpr auto kGamepadTestWait = std::chrono::seconds(2);

}  // namespace

void HostWindowController::showFailure(const std::exception_ptr& error) {
  showMessage(errorDescription(error));
  if (beep) beep();
}

void HostWindowController::testRecovery() {
  if (!streaming) return showStatus("mac_status_cast_before_recovery");
  recoveryTestButton->setEnabled(false);
  showStatus("mac_status_recovery_running");
  service->runRecoveryProbe([weak = Weak{this, lifetime_}](RecoveryProbeReport report) {
    auto* self = weak.get();
    if (!self) return;
    self->recoveryTestButton->setEnabled(self->streaming);
    self->showMessage(recoveryText(report));
    if (!report.recovered && self->beep) self->beep();
  });
}

void HostWindowController::probeEncoders() {
  if (streaming) return;
  std::optional<StreamProfile> profile;
  if (within(sourcePopup->currentIndex(), sourceItems.size())) profile = selectedProfile();
  encoderProbeButton->setEnabled(false);
  showStatus("mac_status_encoder_diagnostics");
  auto run = encoderDiagnostics_;
  if (!run) run = [](const std::optional<StreamProfile>& chosen) { return EncoderDiagnostics::run(chosen); };
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated, [run = std::move(run), profile,
                                                                                 weak = Weak{this, lifetime_}] {
    std::variant<std::vector<EncoderProbeResult>, std::exception_ptr> outcome;
    try {
      outcome = run(profile);
    } catch (...) {
      outcome = std::current_exception();
    }
    platform::MainQueue::async([weak, outcome = std::move(outcome)] {
      auto* self = weak.get();
      if (!self) return;
      self->encoderProbeButton->setEnabled(!self->streaming);
      if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) return self->showFailure(*error);
      const auto& results = std::get<std::vector<EncoderProbeResult>>(outcome);
      self->showInfo(Tr("mac_encoder_diagnostics_title"), encoderReport(results));
      const auto counts = encoderCounts(results);
      self->showStatus("mac_status_encoder_complete", {counts.available, counts.total});
    });
  });
}

void HostWindowController::testNetwork() {
  const auto credentials = receiverCredentials();
  if (!credentials) return;
  networkTestButton->setEnabled(false);
  showStatus("mac_status_measuring_network");
  service->testNetwork(credentials->first, credentials->second,
                       [weak = Weak{this, lifetime_}](std::variant<NetworkTestReport, std::exception_ptr> result) {
                         auto* self = weak.get();
                         if (!self) return;
                         self->networkTestButton->setEnabled(!self->streaming);
                         if (const auto* error = std::get_if<std::exception_ptr>(&result)) {
                           return self->showFailure(*error);
                         }
                         const auto& report = std::get<NetworkTestReport>(result);
                         self->showInfo(Tr("mac_network_test_title"), networkReport(report));
                         self->showStatus("mac_status_network_complete", {report.speedMbps, report.rttMs});
                       });
}

void HostWindowController::analyzeAudio() {
  const auto credentials = receiverCredentials();
  if (!credentials) return;
  audioAnalysisButton->setEnabled(false);
  showStatus("mac_status_analyzing_audio");
  service->analyzeAudio(
      credentials->first, credentials->second,
      [weak = Weak{this, lifetime_}](std::variant<AudioAnalysisReport, std::exception_ptr> result) {
        auto* self = weak.get();
        if (!self) return;
        self->audioAnalysisButton->setEnabled(true);
        if (const auto* error = std::get_if<std::exception_ptr>(&result)) return self->showFailure(*error);
        const auto& report = std::get<AudioAnalysisReport>(result);
        std::optional<CoreAudioInfo::OutputDevice> output;
        const int chosen = self->audioPopup->currentIndex();
        if (within(chosen, self->audioOutputs.size())) output = self->audioOutputs[static_cast<std::size_t>(chosen)];
        self->showInfo(Tr("mac_audio_analysis_title"), audioReport(report, output));
        self->showStatus("mac_status_audio_complete", {report.routeLabel});
      });
}

void HostWindowController::testSpeakers() {
  if (streaming) return showStatus("mac_status_stop_before_speaker");
  const auto credentials = receiverCredentials();
  if (!credentials) return;
  speakerTestButton->setEnabled(false);
  showStatus("mac_status_starting_speaker");
  service->testSpeakers(credentials->first, credentials->second,
                        [weak = Weak{this, lifetime_}](std::variant<std::int64_t, std::exception_ptr> result) {
                          auto* self = weak.get();
                          if (!self) return;
                          self->speakerTestButton->setEnabled(!self->streaming);
                          if (const auto* error = std::get_if<std::exception_ptr>(&result)) {
                            return self->showFailure(*error);
                          }
                          self->showStatus("mac_status_speaker_started",
                                           {speakerLayout(std::get<std::int64_t>(result))});
                        });
}

void HostWindowController::testGamepad() {
  // The controllers' own status stands in for a test that cannot run.
  const auto showControllerStatus = [](HostWindowController& controller) {
    const auto& status = controller.gamepadBackend;
    controller.showMessage(status.isReady() ? Tr("mac_gamepad_message_ready") : status.message);
    controller.refreshPermissions();
  };
  if (service->quitFenced()) return showControllerStatus(*this);
  // Whichever comes first, the answer or the wait's end, decides.
  auto decided = std::make_shared<bool>(false);
  service->testGamepads([weak = Weak{this, lifetime_}, decided, showControllerStatus](bool started) {
    if (*decided) return;
    *decided = true;
    auto* self = weak.get();
    if (!self) return;
    if (!started) return showControllerStatus(*self);
    self->showStatus("mac_status_gamepad_test");
    self->refreshPermissions();
  });
  platform::MainQueue::after(kGamepadTestWait, [weak = Weak{this, lifetime_}, decided, showControllerStatus] {
    if (*decided) return;
    *decided = true;
    if (auto* self = weak.get()) showControllerStatus(*self);
  });
}

void HostWindowController::resetGamepad() {
  service->resetGamepads();
  showStatus("mac_status_gamepad_reset");
}

}  // namespace zyl::host
