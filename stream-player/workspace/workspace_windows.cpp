// The workspace's own windows by key: the manager and settings of a player
// without the shell, one session window per running session with its
// stop question, full screen and switcher, and the tool windows.
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

namespace {

constexpr WindowSize kSessionSize{1280, 760};
constexpr WindowSize kSessionMinimum{640, 360};
constexpr WindowSize kToolSize{860, 640};
constexpr WindowSize kToolMinimum{640, 480};
constexpr WindowSize kPageMinimum{760, 560};

}  // namespace

void PlayerWorkspace::open(const std::string& key, const std::string& title, WindowSize size, WindowSize minimum,
                           WindowContent content) {
  if (windows->isOpen(key)) {
    windows->focusWindow(key);
    return;
  }
  WindowRequest request;
  request.key = key;
  request.title = title;
  request.size = size;
  request.minimum = minimum;
  request.content = std::move(content);
  if (!isReview) request.autosaveName = "player." + key;
  request.fullScreenAllowed = key.starts_with(kSessionKeyPrefix);
  windows->openWindow(request, weak_from_this());
}

void PlayerWorkspace::showManager() {
  if (openMain) {
    openMain();
    return;
  }
  open("manager", "ZYL Stream Player", {1040, 760}, kPageMinimum, {WindowContent::Kind::manager, {}, {}});
}

void PlayerWorkspace::showSettings() {
  if (openSharedSettings) {
    openSharedSettings();
    return;
  }
  open("settings", "Player Settings", {1040, 720}, kPageMinimum, {WindowContent::Kind::settings, {}, {}});
}

void PlayerWorkspace::openSession(const std::string& id) {
  if (isReview) {
    set(selected_, id);
    ReviewSessionState next = *state_.current();
    next.open(id, true);
    set(state_, std::move(next));
  } else {
    if (!sessionOpen(id)) return;
    ReviewSessionState next = *state_.current();
    next.activate(id);
    set(state_, std::move(next));
    syncPlayback();
  }
  open(sessionKey(id), computer(id).name + " — ZYL Stream Session", kSessionSize, kSessionMinimum,
       {WindowContent::Kind::session, id, {}});
}

void PlayerWorkspace::closeSession(const std::string& id) {
  ReviewSessionState next = *state_.current();
  if (next.sessions.erase(id)) {
    if (next.foreground == id) next.foreground.reset();
    set(state_, std::move(next));
  }
  const std::string suffix = ":" + id;
  for (const auto& key : windows->keys()) {
    if (key.ends_with(suffix)) windows->closeWindow(key);
  }
}

void PlayerWorkspace::confirmStop(const std::string& id) {
  if (!sessionOpen(id)) return;
  // The very context asked about: a stop confirmed after it was replaced
  // must not end its successor.
  const DesktopSessions::Record asked = desktop->context(id);
  const std::string key = sessionKey(id);
  const bool onWindow = windows->isOpen(key);
  if (onWindow && windows->hasSheet(key)) return;
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  confirm("Stop sesi " + computer(id).name + "?",
          "Koneksi dan izin sesi berakhir. Menghubungkan kembali memerlukan permintaan baru.", "Stop sesi",
          onWindow ? std::optional<std::string>(key) : std::nullopt, [weak, id, asked] {
            const auto self = weak.lock();
            if (!self) return;
            if (self->isReview) {
              self->closeSession(id);
              return;
            }
            const DesktopSessions::Record now = self->desktop->context(id);
            if (now != asked) {
              // Ended meanwhile: nothing is left to stop. Replaced: not this one's.
              if (!now) self->closeSession(id);
              return;
            }
            if (asked && self->desktop->dismissUnconfirmed(*asked)) {
              self->closeSession(id);
            } else if (now) {
              // The window closes when the host's "stopped" arrives, unless the
              // host had already stopped answering: then no word will come.
              const bool silent = now->hostSilent;
              self->desktop->stop(id);
              if (silent) self->closeSession(id);
            } else {
              self->closeSession(id);
            }
          });
}

void PlayerWorkspace::fullscreen(const std::string& id) {
  const std::string key = sessionKey(id);
  if (windows->isOpen(key)) windows->toggleFullScreen(key);
}

void PlayerWorkspace::showSwitcher(const std::string& id) {
  const std::string key = sessionKey(id);
  if (!windows->isOpen(key)) return;
  std::vector<PlayerWindows::MenuItem> items;
  for (const auto& entry : *computers_.current()) {
    if (!sessionOpen(entry.id)) continue;
    items.push_back({entry.name + " · " + sessionStatus(entry.id), entry.id});
  }
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  windows->popUpMenu(key, "Berpindah komputer", std::move(items), [weak](const std::string& chosen) {
    if (const auto self = weak.lock()) self->switchSession(chosen);
  });
}

void PlayerWorkspace::switchSession(const std::string& id) { openSession(id); }

void PlayerWorkspace::showTool(PlayerTool tool, const std::string& hostID) {
  edit(hostID, [](ReviewSession& session) { session.inputCaptured = false; });
  const std::string title(rawValue(tool));
  open("tool:" + title + ":" + hostID, title + " — " + computer(hostID).name, kToolSize, kToolMinimum,
       {WindowContent::Kind::tool, hostID, tool});
}

void PlayerWorkspace::togglePause(const std::string& id) {
  if (session(id).paused) {
    ReviewSessionState next = *state_.current();
    next.activate(id);
    set(state_, std::move(next));
  } else {
    edit(id, [](ReviewSession& session) {
      session.paused = true;
      session.inputCaptured = false;
    });
  }
  syncPlayback();
}

}  // namespace zyl::player
