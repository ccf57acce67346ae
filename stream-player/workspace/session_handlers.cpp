// What the desktop sessions' reports do to the session windows: a ready
// session opens its window, status texts and end words set its gate, the
// input features set what it may capture, and a failed smart-engine check
// offers a retry.
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/extensions/desktop_extensions.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

namespace {

constexpr std::uint16_t kInputScope = 4;

}  // namespace

void PlayerWorkspace::sessionReady(const std::string& id, const std::string& source) {
  if (isReview || *quitting_.current() || !desktop->context(id)) return;
  ReviewSessionState next = *state_.current();
  next.open(id, false);
  next.update(id, [&source](ReviewSession& session) {
    session.source = source;
    session.inputGranted = false;
    session.inputCaptured = false;
  });
  set(state_, std::move(next));
  openSession(id);
}

void PlayerWorkspace::sessionChanged(const std::string& id, const std::string& text) {
  setResult(id, text);
  if (const auto peer = peers.find(id); peer != peers.end()) peer->second->desktopStatus(text);
  std::optional<SessionGate> gate;
  if (text == "Koneksi terputus") gate = SessionGate::reconnect;
  if (text == "Status belum diketahui") gate = SessionGate::unknown;
  if (!gate) return;
  updateSession(id, [gate](ReviewSession& session) {
    session.gate = *gate;
    session.inputCaptured = false;
  });
}

void PlayerWorkspace::sessionEnded(const std::string& id, const std::string& word) {
  if (word == "stopped") {
    closeSession(id);
    return;
  }
  const SessionGate gate = word == "failed" ? SessionGate::reconnect : SessionGate::revoked;
  updateSession(id, [gate](ReviewSession& session) {
    session.gate = gate;
    session.inputCaptured = false;
  });
}

void PlayerWorkspace::sessionFeaturesChanged(const std::string& id, std::shared_ptr<SessionFeatures> features) {
  if (isReview || !sessionOpen(id)) return;
  const auto running = std::dynamic_pointer_cast<ExtensionFeatures>(features);
  const DesktopExtensions* extensions = running ? running->extensions.get() : nullptr;
  const std::uint16_t scopes = extensions ? extensions->settings.scopes : 0;
  const bool ready = extensions && extensions->isReady();
  const bool captured = extensions && extensions->isCaptured();
  const bool blocked = extensions && extensions->isBlocked();
  updateSession(id, [&](ReviewSession& session) {
    session.grantedExtras = scopes;
    session.inputGranted = (scopes & kInputScope) != 0 && ready;
    session.inputCaptured = captured;
    if (blocked) {
      session.inputCaptured = false;
      session.gate = SessionGate::permission;
    } else if (session.gate == SessionGate::permission) {
      session.gate = SessionGate::normal;
    }
  });
}

void PlayerWorkspace::smartPreflightFailed(const std::string& text, std::function<void()> retry) {
  if (isReview || *quitting_.current()) return;
  const std::optional<std::string> key = windows->keyWindow();
  // A retry offered while another question is open is dropped.
  if (key && windows->hasSheet(*key)) return;
  std::vector<std::string> buttons{"Batal", host::ZYLHostRoleText::localizedCopy("Coba lagi")};
  auto completion = [retry = std::move(retry)](std::size_t chosen) {
    if (chosen == 1 && retry) retry();
  };
  if (key) {
    windows->sheetAlert(*key, "ZYL Smart Engine", text, std::move(buttons), std::move(completion));
  } else {
    windows->modalAlert("ZYL Smart Engine", text, std::move(buttons), std::move(completion));
  }
}

}  // namespace zyl::player
