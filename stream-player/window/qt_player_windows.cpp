/*
 * Ties each window key to a Qt widget and passes that widget's events to the delegate registered
 * for the key. openWindow() builds and places a window, enters it in open_ and focuses it. An
 * entry leaves in one of two ways: closed() after an accepted close, or destroyed() when the
 * widget is deleted from elsewhere. Both may concern the same widget, so destroyed() checks which
 * widget the entry holds now.
 */
#include "stream-player/window/qt_player_windows.hpp"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_top_level.hpp"
#include "stream-player/window/session_key_filter.hpp"
#include "stream-player/window/window_frames.hpp"

namespace zyl::player {

QtPlayerWindows::QtPlayerWindows(platform::UserDefaults defaults, Contents contents)
    : contents(std::move(contents)), defaults_(std::move(defaults)), context_(std::make_unique<QObject>()) {
  // A sheet that is active is no session window: the shortcuts stay off.
  keyFilter_ = std::make_unique<SessionKeyFilter>(
      [this] { return keyOf(QApplication::activeWindow()).value_or(std::string()); },
                                                  [this](const PlayerKeyEvent& event) { return keyDown(event); });
}

// The order matters: the key filter's callbacks use this object, and the context is the receiver
// of the destroyed() connections, so both go before a window is deleted. The loop runs over a copy
// of the table, so changes to open_ cannot upset it. Each frame is saved while its widget still
// exists.
QtPlayerWindows::~QtPlayerWindows() {
  keyFilter_.reset();
  context_.reset();  // no more destroyed() reports
  for (const auto& [key, window] : std::map(open_)) {
    saveFrame(key);
    const auto* kept = static_cast<const QtPlayerWindow*>(window.get());
    // The shell's own windows stay the shell's.
    if (kept->widget && dynamic_cast<PlayerTopLevel*>(kept->widget.data())) delete kept->widget.data();
  }
}

// A window of another kind, or one whose widget is already gone, is ignored. That keeps the
// unchecked casts of open_ entries valid elsewhere.
void QtPlayerWindows::registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window) {
  const auto* kept = dynamic_cast<const QtPlayerWindow*>(window.get());
  if (!kept || !kept->widget) return;  // nothing on screen to keep
  QWidget* widget = kept->widget.data();
  QObject::connect(widget, &QObject::destroyed, context_.get(), [this, key](QObject* gone) { destroyed(key, gone); });
  PlayerWindows::registerWindow(key, std::move(window));
}

// Null both for an unknown key and for an entry whose widget has been deleted, so callers need
// only one check.
QWidget* QtPlayerWindows::widget(const std::string& key) const {
  const auto found = open_.find(key);
  if (found == open_.end()) return nullptr;
  return static_cast<const QtPlayerWindow*>(found->second.get())->widget.data();
}

// Also null for a registered window that is not a PlayerTopLevel, such as one of the shell's.
PlayerTopLevel* QtPlayerWindows::topLevel(const std::string& key) const {
  return dynamic_cast<PlayerTopLevel*>(widget(key));
}

std::shared_ptr<PlayerWindowDelegate> QtPlayerWindows::delegateOf(const std::string& key) const {
  const auto found = delegates_.find(key);
  return found == delegates_.end() ? nullptr : found->second.lock();
}

// The hooks capture the key by value and look the delegate up at each event, so one that has gone
// away is skipped. With no delegate left nobody can object, and the window may close.
void QtPlayerWindows::openWindow(const WindowRequest& request, std::weak_ptr<PlayerWindowDelegate> delegate) {
  const std::string key = request.key;
  PlayerTopLevel::Hooks hooks;
  hooks.shouldClose = [this, key] {
    const auto owner = delegateOf(key);
    return !owner || owner->windowShouldClose(key);
  };
  hooks.closed = [this, key] { closed(key); };
  hooks.becameKey = [this, key] {
    if (const auto owner = delegateOf(key)) owner->windowDidBecomeKey(key);
  };
  hooks.resignedKey = [this, key] {
    if (const auto owner = delegateOf(key)) owner->windowDidResignKey(key);
  };
  hooks.minimised = [this, key] {
    if (const auto owner = delegateOf(key)) owner->windowDidMiniaturize(key);
  };
  auto* window = new PlayerTopLevel(key, std::move(hooks));
  window->setWindowTitle(QString::fromStdString(request.title));
  window->setMinimumSize(request.minimum.width, request.minimum.height);
  window->resize(request.size.width, request.size.height);
  // Stays null for a kind outside the cases. That and an empty factory both end in the
  // placeholder.
  const ContentFactory* factory = nullptr;
  switch (request.content.kind) {
    case WindowContent::Kind::manager: factory = &contents.manager; break;
    case WindowContent::Kind::settings: factory = &contents.settings; break;
    case WindowContent::Kind::session: factory = &contents.session; break;
    case WindowContent::Kind::tool: factory = &contents.tool; break;
    case WindowContent::Kind::localFirst: factory = &contents.localFirst; break;
  }
  window->setContent(factory && *factory ? (*factory)(request) : placeholder(request));
  window->fullScreenAllowed = request.fullScreenAllowed;
  // Centring is the fallback, a saved frame overrides it, and clamping comes last so that it
  // applies to the restored frame as well.
  WindowFrames::centre(*window);
  if (request.autosaveName) {
    autosave_[key] = *request.autosaveName;
    WindowFrames::restore(*window, defaults_, *request.autosaveName);
  }
  WindowFrames::clampToScreen(*window);
  QObject::connect(window, &QObject::destroyed, context_.get(), [this, key](QObject* gone) { destroyed(key, gone); });
  PlayerWindows::openWindow(request, std::move(delegate));
  // Set after the base class has recorded the request, so this entry is the one kept under the
  // key. It has to be there before focusWindow(), which finds the widget through open_.
  open_[key] = std::make_shared<QtPlayerWindow>(window);
  focusWindow(key);
}

// show() alone would leave a minimised window minimised, so it is brought back to normal first.
void QtPlayerWindows::focusWindow(const std::string& key) {
  QWidget* window = widget(key);
  if (!window) return;
  PlayerWindows::focusWindow(key);
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

// A player window closes without asking its delegate. Another registered widget gets an ordinary
// close(), which it may refuse.
void QtPlayerWindows::closeWindow(const std::string& key) {
  if (PlayerTopLevel* window = topLevel(key)) {
    window->closeUnasked();
  } else if (QWidget* other = widget(key)) {
    other->close();
  }
}

// The frame is saved first, since that needs both the autosave name and the table entry. The key
// refers into the hook's closure, which detach() clears from the window; it stays valid for
// forget() because closeEvent() runs a copy of the hook.
void QtPlayerWindows::closed(const std::string& key) {
  PlayerTopLevel* window = topLevel(key);
  if (!window) return;
  saveFrame(key);
  autosave_.erase(key);
  window->detach();
  forget(key);
  // Not inside its own close: the window goes on the next turn.
  window->deleteLater();
}

// Does nothing for a window opened without an autosave name.
void QtPlayerWindows::saveFrame(const std::string& key) {
  const auto name = autosave_.find(key);
  if (name == autosave_.end()) return;
  if (QWidget* window = widget(key)) WindowFrames::save(*window, defaults_, name->second);
}

// A key can be reused before the old widget is deleted: "settings" is closed, opened again, and
// only then does the first widget go. The entry then holds the second widget, which is not `gone`,
// and is kept.
void QtPlayerWindows::destroyed(const std::string& key, QObject* gone) {
  const auto found = open_.find(key);
  if (found == open_.end()) return;
  const auto* kept = static_cast<const QtPlayerWindow*>(found->second.get());
  // The pointer has already been cleared when its widget went.
  if (kept->widget && kept->widget.data() != gone) return;
  autosave_.erase(key);
  forget(key);
}

void QtPlayerWindows::toggleFullScreen(const std::string& key) {
  PlayerTopLevel* window = topLevel(key);
  if (!window || !window->fullScreenAllowed) return;
  if (window->isFullScreen()) {
    window->showNormal();
  } else {
    window->showFullScreen();
  }
}

// Matches the top-level widget itself; for a child widget, pass its window().
std::optional<std::string> QtPlayerWindows::keyOf(const QWidget* window) const {
  if (!window) return std::nullopt;
  for (const auto& [key, kept] : open_) {
    if (static_cast<const QtPlayerWindow*>(kept.get())->widget.data() == window) return key;
  }
  return std::nullopt;
}

// An active sheet counts as the window it belongs to. The key filter calls keyOf() directly
// instead, so for it a sheet is no window at all.
std::optional<std::string> QtPlayerWindows::keyWindow() const {
  const QWidget* active = QApplication::activeWindow();
  if (auto key = keyOf(active)) return key;
  const auto* sheet = qobject_cast<const QDialog*>(active);
  if (sheet && sheet->windowModality() == Qt::WindowModal && sheet->parentWidget())
    return keyOf(sheet->parentWidget()->window());
  return std::nullopt;
}

void QtPlayerWindows::registerFonts() { PlayerStyle::registerFonts(); }

void QtPlayerWindows::setAppearance(AppearanceChoice choice) {
  host::apply(choice == AppearanceChoice::dark    ? host::HostAppearancePreference::dark
              : choice == AppearanceChoice::light ? host::HostAppearancePreference::light
                                                  : host::HostAppearancePreference::system);
}

}  // namespace zyl::player
