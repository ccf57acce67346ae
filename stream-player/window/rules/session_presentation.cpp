#include "stream-player/window/rules/session_presentation.hpp"

#include <string_view>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

std::string lookedUp(std::string_view text) { return host::ZYLHostRoleText::localizedCopy(text); }

struct CardText {
  const char* title;
  const char* detail;
};

// The held states' card texts; the running state's exist in review only.
CardText heldText(SessionGate gate) {
  switch (gate) {
    case SessionGate::permission: return {"Perlu tindakan di Host", "Selesaikan izin sistem di Host. Input ditahan."};
    case SessionGate::reconnect:
      return {"Koneksi terputus",
              "Input netral dan perangkat berhenti berbagi. Periksa koneksi sebelum melanjutkan."};
    case SessionGate::source:
      return {"Sumber terlepas", "Sumber sebelumnya tidak tersedia. Pilih sumber lain yang diberikan Host."};
    case SessionGate::identity:
      return {"Identitas Host berubah",
              "Periksa fingerprint Host sebelum meminta sesi baru. Identitas tidak diganti otomatis."};
    case SessionGate::revoked:
      return {"Akses dicabut", "Host mencabut izin sesi ini. Ajukan permintaan baru dari daftar komputer."};
    case SessionGate::unknown:
    case SessionGate::normal:
      break;
  }
  return {"Hasil aksi belum diketahui", "Periksa keadaan Host. Aksi sebelumnya tidak dikirim ulang otomatis."};
}

SessionCard cardOf(const ReviewSession& session, bool review, const std::string& computerName) {
  SessionCard card;
  card.iconColor = session.gate == SessionGate::normal ? PlayerToken::accent : PlayerToken::error;
  card.reviewNote = review;
  card.chooseSource = session.gate == SessionGate::source;
  if (session.paused) {
    card.icon = "pause";
    card.title = "Sesi dijeda";
    card.detail = "Aplikasi di Host dapat tetap berjalan. Perangkat dan input tidak aktif.";
  } else if (session.gate == SessionGate::normal) {
    card.icon = "monitor";
    if (review) {
      card.title = "Area video simulasi";
      card.detail = computerName + " · " + session.source + " · 1920 × 1080 · H.264 · Stereo";
    }
  } else {
    const CardText text = heldText(session.gate);
    card.icon = "triangle-alert";
    card.title = text.title;
    card.detail = text.detail;
  }
  return card;
}

}  // namespace

std::string SessionPresentation::statusWord(const ReviewSession& session) {
  return session.paused ? "Dijeda" : std::string(rawValue(session.gate));
}

SessionPresentation SessionPresentation::of(const ReviewSession& session, bool review, bool hasContext,
                                            bool hasFeatures, const std::string& computerName) {
  SessionPresentation shown;
  const bool running = !session.paused && session.gate == SessionGate::normal;
  if (review || !running) shown.content = SessionContent::card;
  else shown.content = hasContext ? SessionContent::video : SessionContent::empty;
  shown.card = cardOf(session, review, computerName);
  shown.captureView = shown.content == SessionContent::video && session.inputCaptured && session.inputGranted &&
                      hasFeatures;
  shown.toolbarBottom = session.toolbarBottom;
  shown.status = statusWord(session);
  shown.inputText = session.inputCaptured ? "Input ditangkap · Ctrl+Option+Shift+Q untuk melepas" : "Input dilepas";
  shown.reviewNote = lookedUp(kReviewNote);
  shown.chooseSource = lookedUp(kChooseSource);

  shown.pauseTitle = session.paused ? "Lanjutkan" : "Pause";
  shown.pauseIcon = session.paused ? "play" : "pause";
  shown.stopTitle = lookedUp("Stop");
  shown.captureTitle = session.inputCaptured ? "Lepaskan input" : "Tangkap input";
  shown.captureEnabled = running && session.inputGranted;
  shown.releaseTitle = lookedUp("Lepas input dan tampilkan kontrol");
  shown.fullscreenTitle = lookedUp("Fullscreen");
  shown.toolbarPlacement = session.toolbarBottom ? "Toolbar di atas" : "Toolbar di bawah";
  shown.settingsTitle = lookedUp("Player Settings");
  shown.compactTitle = session.compact ? "Luaskan kontrol" : "Ringkas kontrol";
  shown.compactIcon = session.compact ? "plus" : "minus";
  return shown;
}

SessionToolbarLayout SessionToolbarLayout::of(int width, bool compact) {
  SessionToolbarLayout layout;
  layout.switchMenu = !compact;
  layout.toolsInFirstRow = !compact && width >= kToolsRowWidth;
  layout.toolsRow = !compact && width < kToolsRowWidth;
  layout.maxWidth = compact ? 330 : 1100;
  return layout;
}

std::vector<SessionSwitchItem> sessionSwitchItems(const PlayerWorkspace& workspace) {
  std::vector<SessionSwitchItem> items;
  const auto state = workspace.state.current();
  for (const auto& computer : *workspace.computers.current()) {
    const auto found = state->sessions.find(computer.id);
    if (found == state->sessions.end()) continue;
    items.push_back({computer.name + " · " + SessionPresentation::statusWord(found->second), computer.id});
  }
  items.push_back({lookedUp("Daftar komputer"), ""});
  return items;
}

}  // namespace zyl::player
