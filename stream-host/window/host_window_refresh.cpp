// The once-a-second refresh of the main window and the desktop session
// line. Everything read here is published state: the service's snapshot,
// the engine's and the machine's last answers. Questions to the worker and
// the machine go out without waiting; their answers arrive on the main
// queue and show on the next refresh, so a silent worker leaves the last
// values in place and never holds the window.
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <optional>

#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/service/application_launch.hpp"
#include "stream-host/window/host_dashboard_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/main_window_refresh.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

void paint(QLabel* label, const char* tone, const QColor& colour) {
  label->setProperty("zylTone", tone);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

QColor green(const QWidget& view) { return ZYLStyle::isDark(view) ? QColor(48, 209, 88) : QColor(40, 167, 69); }
QColor yellow(const QWidget& view) { return ZYLStyle::isDark(view) ? QColor(255, 214, 10) : QColor(255, 204, 0); }

}  // namespace

void HostWindowController::askEngine() {
  const auto answered = [self = QPointer(this), guard = std::weak_ptr<int>(lifetime_)](auto handle) {
    return [self, guard, handle](auto answer) {
      if (guard.expired() || !self) return;
      handle(*self, std::move(answer));
    };
  };
  if (!telemetryAsked_) {
    telemetryAsked_ = true;
    service->engineTelemetry(answered([](HostWindowController& c, EngineTelemetry telemetry) {
      c.telemetryAsked_ = false;
      c.store(std::move(telemetry));
    }));
  }
  if (!gamepadAsked_) {
    gamepadAsked_ = true;
    service->gamepadStatus(answered([](HostWindowController& c, MacGamepadBackendStatus status) {
      c.gamepadAsked_ = false;
      c.store(std::move(status));
    }));
  }
  // Only the idle window asks: the answer can only move it into streaming.
  if (!configuredAsked_ && !streaming) {
    configuredAsked_ = true;
    service->hasConfiguredSession(answered([](HostWindowController& c, bool configured) {
      c.configuredAsked_ = false;
      if (configured && !c.streaming) c.setStreamingUI(true);
    }));
  }
}

void HostWindowController::askMachine() {
  if (machineAsked_) return;
  machineAsked_ = true;
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [audio = audioSystem, self = QPointer(this), guard = std::weak_ptr<int>(lifetime_)] {
        auto outputs = CoreAudioInfo::outputDevices(*audio);
        auto steam = MacApplicationLaunch::steamStatus();
        platform::MainQueue::async([self, guard, outputs = std::move(outputs), steam = std::move(steam)]() mutable {
          if (guard.expired() || !self) return;
          self->machineAsked_ = false;
          self->steamStatus_ = steam;
          self->applicationSteamStatusLabel->setText(text(steam));
          if (outputs != self->audioOutputs) self->showAudioOutputs(std::move(outputs));
        });
      });
}

void HostWindowController::refreshState() {
  // 1–2.
  refreshPermissions();
  updateRouteDescription();

  // 3–5. The Steam status and the output list come from the machine poll.
  if (steamStatus_) applicationSteamStatusLabel->setText(text(*steamStatus_));
  const auto published = service->state().current();
  if (published->applicationState) applicationSessionLabel->setText(text(published->applicationState->label()));
  askMachine();

  // 6. The worker's last telemetry; the next answer shows on a later tick.
  askEngine();
  const EngineTelemetry& t = engineSnapshot;

  // 7–11.
  const bool smart = published->desktopEngineName == kSmartEngineName;
  const auto status = engineStatus(smart, published->smartStreaming, t);
  auto& snapshot = hostDashboardState;
  snapshot.streaming = status.live;
  snapshot.stopAvailable = streaming;
  snapshot.engine = status.engine;
  snapshot.encoder = status.encoder;
  snapshot.metrics = dashboardMetrics(t, smart, status.live);
  const auto& activity = published->activity;
  snapshot.profile = dashboardProfile(activity.has_value(), published->desktopEngineName,
                                      selectedStreamEngine(platform::UserDefaults::standard()), activeProfile);
  snapshot.receiver = dashboardReceiver(
      status.live, activity ? std::optional<std::string>(activity->name) : std::nullopt, destinationAddress);
  // System audio is captured from the default output; without one the
  // stream carries none.
  const bool defaultOutput = std::any_of(audioOutputs.begin(), audioOutputs.end(),
                                         [](const CoreAudioInfo::OutputDevice& device) { return device.isDefault; });
  snapshot.capabilities = dashboardCapabilities(t, published->inputOffer, published->inputHeld, gamepadBackend.isReady(),
                                                audioOutputsListed ? std::optional(defaultOutput) : std::nullopt);

  // 12.
  mainGamepadButton->setEnabled(gamepadBackend.isReady() && !streaming);
  mainGamepadButton->setToolTip(text(gamepadBackend.dashboardSummary()));

  // 13.
  if (auto* dashboard = dynamic_cast<HostDashboardView*>(hostDashboard.data())) dashboard->update(snapshot);

  // 14 is the configured-session answer (askEngine). 15.
  switch (phaseLook(benchmarkingTV, t.state, streaming)) {
    case PhaseLook::yellow:
      paint(phaseLabel, "yellow", yellow(*phaseLabel));
      break;
    case PhaseLook::live:
      phaseLabel->setText(text(Tr("mac_phase_live")));
      paint(phaseLabel, "accent", ZYLStyle::accent());
      break;
    case PhaseLook::ready:
      phaseLabel->setText(text(Tr("mac_phase_ready")));
      paint(phaseLabel, "green", green(*phaseLabel));
      break;
    case PhaseLook::keep:
      break;
  }

  // 16.
  telemetryLabel->setText(text(telemetryPanel(t)));
  returnStatusToIdle();
  emit stateRefreshed();
}

void HostWindowController::returnStatusToIdle() {
  const auto published = service->state().current();
  HostActivityNow now;
  now.activity = published->activity.has_value();
  now.windowStreaming = streaming;
  now.workerStreaming = engineSnapshot.state == "streaming";
  now.smartStreaming = published->smartStreaming;
  now.desktopSessions = hostDashboardState.connected;
  // The engine reports a session going live but never its quiet end.
  if (statusBackToIdle(statusLabel->text().toStdString(), now)) showStatus("mac_status_ready_for_tv");
}

void HostWindowController::refreshDesktopStatus() {
  const auto status = desktopStatus(service->desktopLeases());
  hostDashboardState.connected = status.connected;
  hostDashboardState.peer = status.peer;
  hostDashboardState.incomingDetail = status.incomingDetail;
  if (auto* dashboard = dynamic_cast<HostDashboardView*>(hostDashboard.data())) dashboard->update(hostDashboardState);
  if (!status.line) {
    desktopStatusLabel->setText("Belum ada sesi");
    desktopSettingsTarget.reset();
    desktopStopButton->setEnabled(false);
  } else {
    desktopStatusLabel->setText(text(*status.line));
    receiverSummaryLabel->setText(text(*status.line));
    desktopSettingsTarget = status.stopTarget;
    desktopStopButton->setEnabled(status.stopEnabled);
  }
  returnStatusToIdle();
  emit desktopStatusRefreshed();
}

}  // namespace zyl::host
