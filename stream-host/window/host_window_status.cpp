// How the host window reports: the status line and its colour, the
// permission, readiness and controller indicators, and the diagnostics
// window with the host's tests.
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <optional>
#include <tuple>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/style_views.hpp"
#include "stream-host/window/window_placement.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The names are what a reader of the zylTone property compares with. The empty string covers only
// a value outside the enumeration.
const char* toneName(HostWindowController::Tone tone) {
  switch (tone) {
    case HostWindowController::Tone::red: return "red";
    case HostWindowController::Tone::orange: return "orange";
    case HostWindowController::Tone::green: return "green";
    case HostWindowController::Tone::secondary: return "secondary";
    case HostWindowController::Tone::accent: return "accent";
  }
  return "";
}

// The light or dark variant is picked at the moment of the call and returned as a plain colour, so
// the result does not follow a later change of theme by itself.
QColor toneColour(HostWindowController::Tone tone, const QWidget& view) {
  const bool dark = ZYLStyle::isDark(view);
  switch (tone) {
    case HostWindowController::Tone::red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case HostWindowController::Tone::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case HostWindowController::Tone::green: return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
    case HostWindowController::Tone::secondary: return ZYLStyle::secondary(view);
    case HostWindowController::Tone::accent: return ZYLStyle::accent();
  }
  return {};
}

// The tone is kept on the label so a test (and a later recolouring) can
// read which one it took.
void show(QLabel* label, const std::string& shown, std::optional<HostWindowController::Tone> tone) {
  if (!label) return;
  label->setText(text(shown));
  // Without a tone only the text changes; the palette and the zylTone property keep what they had.
  if (!tone) return;
  label->setProperty("zylTone", toneName(*tone));
  // Works on a copy of the label's palette and replaces one role, so the other colours stay as
  // they were.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, toneColour(*tone, *label));
  label->setPalette(palette);
}

}  // namespace

// Guesses the tone from words in the finished text, Indonesian or English, ignoring case. A new
// status text or translation takes its colour from the words it happens to contain, and one with
// none of them gets the accent colour.
HostWindowController::Tone HostWindowController::statusTone(const std::string& status) {
  const auto lowered = text(status).toLower();
  static const std::array<const char*, 9> kRed = {"gagal", "salah",  "tidak ditemukan", "menolak", "failed",
                                                  "error", "wrong", "not found",       "refused"};
  static const std::array<const char*, 6> kGreen = {"streaming", "ditemukan", "siap", "ready", "found", "connected"};
  // Red must be tried first, because some red phrases contain green words: "not found" contains
  // "found", and "tidak ditemukan" contains "ditemukan". In the other order both would turn green.
  for (const auto* word : kRed) {
    if (lowered.contains(QString::fromUtf8(word))) return Tone::red;
  }
  for (const auto* word : kGreen) {
    if (lowered.contains(QString::fromUtf8(word))) return Tone::green;
  }
  return Tone::accent;
}

// The common end of showStatus and showMessage. The signal goes out after the label is set and
// carries the label's own text, so listeners get what is displayed.
void HostWindowController::displayStatus(const std::string& status) {
  show(statusLabel, status, statusTone(status));
  emit statusShown(statusLabel->text());
}

// Keeps the key and arguments beside the shown text, so the status can be formatted again from
// them, which the finished text alone would not allow.
void HostWindowController::showStatus(std::string key, std::vector<FormatArgument> arguments) {
  // Formatting comes before the next statement moves the key and arguments away.
  const auto shown = HostLocalization::format(key, arguments);
  localizedStatus = LocalizedStatus{std::move(key), std::move(arguments)};
  displayStatus(shown);
}

// For text that has no key. Dropping the stored status keeps an earlier key from being taken for
// the source of this message.
void HostWindowController::showMessage(const std::string& message) {
  localizedStatus.reset();
  displayStatus(message);
}

void HostWindowController::refreshPermissions() {
  // The engine's answers come later; the indicators show the last ones now.
  const auto ask = [this](bool& asked, auto request) {
    // One flag per kind of request: while an answer is outstanding, further refreshes do not send
    // the same request again.
    if (asked) return;
    asked = true;
    // The flag is captured by reference and lives in the controller, so the guard has to be tested
    // before it is written. An answer that arrives after the controller has gone touches nothing.
    request([self = QPointer(this), guard = std::weak_ptr<int>(lifetime_), &asked](auto answer) {
      if (guard.expired() || !self) return;
      asked = false;
      // The type of the answer selects the store overload, which lets one helper serve both
      // telemetry and gamepad status.
      self->store(std::move(answer));
    });
  };
  // Telemetry is only a second sign of screen capture, through its "streaming" state, so it is not
  // requested when the preflight already says yes.
  if (!permissions->screenCapturePreflight()) {
    ask(telemetryAsked_, [this](auto done) { service->engineTelemetry(std::move(done)); });
  }
  ask(gamepadAsked_, [this](auto done) { service->gamepadStatus(std::move(done)); });
  showPermissionIndicators();
}

// Replaces the last snapshot and redraws at once. The indicators are drawn from stored answers, so
// the two store overloads may run in either order.
void HostWindowController::store(EngineTelemetry telemetry) {
  engineSnapshot = std::move(telemetry);
  showPermissionIndicators();
}

void HostWindowController::store(MacGamepadBackendStatus status) {
  gamepadBackend = std::move(status);
  showPermissionIndicators();
}

// Redraws the indicators from the permission checks, the two stored answers and the current menu
// choices. It sends no request, so store can call it without starting another round. The settings
// labels are written first because the main window's labels copy their text.
void HostWindowController::showPermissionIndicators() {
  // 1–3. Screen, input, microphone.
  const bool captured = permissions->screenCapturePreflight() || engineSnapshot.state == "streaming";
  // An unconfirmed capture permission is shown in the neutral colour with a request to verify it,
  // not as a warning.
  show(capturePermissionLabel, Tr(captured ? "mac_permission_enabled" : "mac_permission_verify_cast"),
       captured ? Tone::green : Tone::secondary);
  const bool trusted = permissions->accessibilityTrusted();
  show(inputPermissionLabel, Tr(trusted ? "mac_permission_enabled" : "mac_permission_accessibility"),
       trusted ? Tone::green : Tone::orange);
  const bool authorized = permissions->microphoneAuthorized();
  const int audioMode = audioModePopup->currentIndex();
  // Only audio modes 1 and 2 call for the microphone. In mode 0 without authorization the label
  // reads unused, and micMissing below stays false, so readiness does not complain about audio.
  const bool needed = audioMode == 1 || audioMode == 2;
  if (authorized) show(microphonePermissionLabel, Tr("mac_permission_enabled"), Tone::green);
  else if (needed) show(microphonePermissionLabel, Tr("mac_permission_required"), Tone::orange);
  else show(microphonePermissionLabel, Tr("mac_permission_unused"), Tone::secondary);
  const bool micMissing = !authorized && needed;

  // 4. The main window's copies, text only.
  show(mainCaptureStatus, capturePermissionLabel->text().toStdString(), std::nullopt);
  show(mainInputStatus, inputPermissionLabel->text().toStdString(), std::nullopt);
  show(mainMicrophoneStatus, microphonePermissionLabel->text().toStdString(), std::nullopt);

  // 5. Virtual controllers.
  const auto& status = gamepadBackend;
  // Ready is green and error is red; whatever other kind the backend reports is orange.
  const Tone gamepadTone = status.kind == MacGamepadBackendStatus::Kind::ready   ? Tone::green
                           : status.kind == MacGamepadBackendStatus::Kind::error ? Tone::red
                                                                                 : Tone::orange;
  show(gamepadStatusLabel, status.settingsSummary(), gamepadTone);
  std::string dashboard = status.dashboardSummary();
  const int profile = gamepadProfilePopup->currentIndex();
  // The range check keeps -1, an empty selection, from being used as an index into the names. When
  // it fails, or the backend is not ready, the plain dashboard summary stays.
  if (status.isReady() && profile >= 0 && profile <= 4) {
    const auto names = fixedMenuEntries(FixedMenu::gamepadProfile);
    dashboard = HostLocalization::format("mac_gamepad_dashboard_ready_profile", {names[static_cast<std::size_t>(profile)]});
  }
  show(mainGamepadSummaryLabel, dashboard, gamepadTone);

  // 6. Readiness.
  const auto summary = Tr(captured ? "mac_readiness_screen_ready" : "mac_readiness_screen_verify") + " · " +
                       Tr(trusted ? "mac_readiness_input_ready" : "mac_readiness_accessibility") + " · " +
                       Tr(micMissing ? "mac_readiness_microphone" : "mac_readiness_audio_ready");
  // Only input and a needed microphone decide the colour. With accessibility trusted and audio
  // mode 0, the line is green even while its first part still asks to verify the screen.
  show(readinessSummaryLabel, summary, !trusted || micMissing ? Tone::orange : Tone::green);

  // 7. Buttons.
  gamepadTestButton->setEnabled(status.isReady() && !streaming);
  diagnosticGamepadButton->setEnabled(status.isReady() && !streaming);
  gamepadResetButton->setEnabled(status.isReady());
}

// The hook is a function-local static returned by reference: callers install it by assignment, and
// one hook serves all controllers in the process.
std::function<void(const std::string&)>& HostWindowController::privacyPaneHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// With no hook installed the request is silently ignored.
void HostWindowController::openPrivacyPane(const std::string& anchor) {
  if (auto& hook = privacyPaneHook()) hook(anchor);
}

void HostWindowController::openCaptureSettings() { openPrivacyPane("Privacy_ScreenCapture"); }
void HostWindowController::openInputSettings() { openPrivacyPane("Privacy_Accessibility"); }
void HostWindowController::openMicrophoneSettings() { openPrivacyPane("Privacy_Microphone"); }

// Returns a card without a parent, so the caller must place it in a layout or delete it. The
// passed button becomes a child of the card, which from then on deletes it.
QWidget* HostWindowController::diagnosticRow(std::string titleKey, std::string hintKey, QPushButton* button) {
  auto* title = localizedField(std::move(titleKey), false);
  title->setFont(ZYLStyle::font(16, QFont::DemiBold));
  auto* hint = localizedField(std::move(hintKey), true);
  hint->setFont(ZYLStyle::font(13, QFont::Normal));
  QPalette palette = hint->palette();
  palette.setColor(QPalette::WindowText, ZYLStyle::secondary(*hint));
  hint->setPalette(palette);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->addWidget(title, 0, Qt::AlignLeft);
  texts->addWidget(hint);

  button->setMinimumWidth(190);
  button->setFixedHeight(40);

  auto* card = new ZYLCardView;
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(18, 14, 18, 14);
  row->setSpacing(20);
  // The texts take the spare width through their stretch of 1, and the button keeps to its own
  // size at the right. Attaching this layout also gives the title and hint their parent, the card.
  row->addLayout(texts, 1);
  row->addWidget(button, 0, Qt::AlignVCenter);
  return card;
}

// Uses buttons that already exist, so they must be created before this runs. It moves them into
// the new cards; a widget has one parent, so a button cannot also stay in another window.
void HostWindowController::buildDiagnosticsWindow() {
  auto* window = makeWindow(kDiagnosticsWindowSize, kDiagnosticsWindowMinimum);
  window->setWindowTitle(text(Tr("mac_diagnostics_window_title")));
  center(*window);
  auto* content = window->centralWidget();
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);  // the column is as wide as the clip view
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet("QScrollArea { background: transparent; }");

  auto* column = new ZYLFlippedView;
  column->setAutoFillBackground(false);
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(28, 28, 28, 28);
  stack->setSpacing(12);
  const std::array<std::tuple<const char*, const char*, QPushButton*>, 8> rows = {{
      {"mac_diag_network", "mac_diag_network_hint", networkTestButton},
      {"mac_diag_receiver", "mac_diag_receiver_hint", benchmarkButton},
      {"mac_diag_audio", "mac_diag_audio_hint", audioAnalysisButton},
      {"mac_diag_speaker", "mac_diag_speaker_hint", speakerTestButton},
      {"mac_diag_gamepad", "mac_diag_gamepad_hint", diagnosticGamepadButton},
      {"mac_diag_stability", "mac_diag_stability_hint", stabilityButton},
      {"mac_diag_recovery", "mac_diag_recovery_hint", recoveryTestButton},
      {"mac_diag_encoder", "mac_diag_encoder_hint", encoderProbeButton},
  }};
  for (const auto& [title, hint, button] : rows) stack->addWidget(diagnosticRow(title, hint, button));
  // Takes up leftover height in a tall window, so the cards stay together at the top.
  stack->addStretch(1);
  // The scroll area takes ownership of the column. The column's layout has to be in place before
  // this call, or the column may not be shown at its proper size.
  scroll->setWidget(column);
  contentLayout->addWidget(scroll);
  diagnosticsWindowController.reset(window);
}

// Does nothing until buildDiagnosticsWindow has stored a window. One that is already open is only
// brought forward and keeps the size and place the user gave it.
void HostWindowController::showDiagnostics() {
  auto* window = diagnosticsWindowController.get();
  if (!window) return;
  // Read before show(), after which the answer would be true in either case.
  const bool wasVisible = window->isVisible();
  window->show();
  if (!wasVisible) {
    // After the show, so that the window manager's placement does not undo it.
    later([](HostWindowController& controller) {
      // Looked up again instead of captured, because the window may have gone by the time the
      // deferred step runs.
      auto* shown = controller.diagnosticsWindowController.get();
      if (!shown) return;
      shown->resize(kDiagnosticsWindowSize.width, kDiagnosticsWindowSize.height);
      center(*shown);
    });
  }
  window->raise();
  window->activateWindow();
}

}  // namespace zyl::host
