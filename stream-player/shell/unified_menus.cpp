// The workspace's menu bar, status item, settings toolbar and internet
// browsing, over the models of rules/shell_menus.hpp and
// rules/internet_browse.hpp.
#include <QApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QWidget>

#include <map>
#include <set>

#include "platform/clock.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/records/internet_copy.hpp"
#include "stream-player/shell/rules/internet_browse.hpp"
#include "stream-player/shell/settings_toolbar.hpp"
#include "stream-player/shell/shell_menu_bar.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/qt_player_windows.hpp"

namespace zyl::player {
namespace {

// A plain function, so the status menu and toolbar models can take it as their text lookup.
std::string lookedUp(std::string_view text) { return host::ZYLHostRole::localizedCopy(text); }

// The focused widget's own edit slot ("undo", "cut", ...), when it has one.
void edit(const char* slot) {
  // Calls the slot by name, so any widget class that has it will do. Without a focused widget
  // nothing happens, and without such a slot the call merely fails.
  if (auto* focused = QApplication::focusWidget()) QMetaObject::invokeMethod(focused, slot);
}

// The shell's and the player's windows that are open, in stacking order.
std::vector<QWidget*> openWindows() {
  std::vector<QWidget*> open;
  for (auto* widget : QApplication::topLevelWidgets()) {
    // Popups, tool tips and similar top-level widgets are told apart by their type; hidden and
    // untitled windows are left out too.
    const auto type = widget->windowType();
    if (!widget->isVisible() || (type != Qt::Window && type != Qt::Dialog) || widget->windowTitle().isEmpty()) {
      continue;
    }
    if (widget->windowModality() == Qt::WindowModal) continue;  // a sheet
    open.push_back(widget);
  }
  return open;
}

}  // namespace

void UnifiedWorkspace::buildMenus() {
  configureMenus();
  configureStatusItem();
}

// Builds one menu model and installs it in both windows. Their items share a single handler that
// leads to runMenuItem.
void UnifiedWorkspace::configureMenus() {
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  // The handler is copied into menus whose lifetime is not tied to the workspace, so it locks a
  // weak reference and ignores a click that comes after the workspace has gone.
  const MenuHandler run = [self](const ShellMenuItem& item) {
    if (const auto alive = self.lock()) alive->runMenuItem(item);
  };
  const auto menus = MainMenuModel(review);
  // Each window holds its own copy, its shortcuts scoped to it.
  for (auto* window : {mainWindow, settingsWindow}) installMenuBar(*window, menus, run, openWindows);
}

void UnifiedWorkspace::configureStatusItem() {
  // Created once with the workspace as its parent; later calls only refresh the menu.
  if (!statusItem) statusItem = new ShellStatusItem(this);
  updateStatusMenu();
}

// Rebuilds the whole status menu from the current player and host state, replacing the previous
// items. It does nothing until configureStatusItem has made the item.
void UnifiedWorkspace::updateStatusMenu() {
  if (!statusItem) return;
  const auto state = player->state.current();
  // Both containers are ordered by session id, so the same sessions give the same order on each
  // rebuild. A session's name is looked up from its computer here, and the model gets plain
  // strings.
  std::set<std::string> sessions;
  std::map<std::string, std::string> names;
  for (const auto& [id, session] : state->sessions) {
    (void)session;
    sessions.insert(id);
    names[id] = player->computer(id).name;
  }
  const auto items = StatusMenuModel(quitting, *startupStatus_.current(), host->activity(), sessions, names, lookedUp);
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  statusItem->setMenu(items, [self](const ShellMenuItem& item) {
    if (const auto alive = self.lock()) alive->runMenuItem(item);
  });
}

// The single entry for menu bar and status item clicks. Most actions need only their kind;
// stopHost and openSession also use the payload the item was built with. The switch has no
// default, so a compiler can warn when a new ShellAction is not handled.
void UnifiedWorkspace::runMenuItem(const ShellMenuItem& item) {
  switch (item.action) {
    case ShellAction::none: return;
    case ShellAction::about: return about();
    case ShellAction::settings: return settings();
    case ShellAction::quit: return requestTermination(QuitSource::application);
    case ShellAction::undo: return edit("undo");
    case ShellAction::cut: return edit("cut");
    case ShellAction::copy: return edit("copy");
    case ShellAction::paste: return edit("paste");
    case ShellAction::selectAll: return edit("selectAll");
    case ShellAction::openMain: return openMain();
    case ShellAction::reviewSession: return reviewSession();
    case ShellAction::openHost: return openHost();
    case ShellAction::stopHost: return stopHost(item.payload);
    case ShellAction::openSession: {
      // get_if gives null when the payload holds something other than a string, and openSession is
      // then called without an id.
      const auto* id = std::get_if<std::string>(&item.payload);
      return openSession(id ? std::optional(*id) : std::nullopt);
    }
    case ShellAction::diagnostics: return diagnostics();
    case ShellAction::startupSettings: return startupSettings();
    case ShellAction::openMobileClient: return openMobileClient();
    case ShellAction::openTVClient: return openTVClient();
  }
}

// Asks for confirmation on the main window and then stops the activity carried by the menu item.
// It does nothing during a quit, where the quit run does the stopping, or when the payload holds
// no activity.
void UnifiedWorkspace::stopHost(const MenuPayload& represented) {
  const auto* activity = std::get_if<host::ZYLHostActivity>(&represented);
  if (quitting || !activity) return;
  const std::string key(kMainWindow.identifier);
  // One sheet at a time on the main window: a second stop request is dropped while a sheet is up,
  // not queued.
  if (windows_->hasSheet(key)) return;
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  windows_->sheetAlert(key, "Hentikan berbagi ke " + activity->title + "?", activity->title, {"Batal", "Stop"},
                       [self, activity = *activity](std::size_t button) {
                         const auto alive = self.lock();
                         // The button is its index in the list above: 0 is Batal and 1 is Stop, so
                         // only 1 goes on.
                         if (!alive || button != 1) return;
                         alive->host->stop(activity, [self, activity](bool stopped) {
                           // The stop answers asynchronously, so the workspace is locked afresh
                           // here. A confirmed stop needs no message.
                           const auto later = self.lock();
                           if (!later || stopped) return;
                           // The activity may still run; the menu offers the stop again.
                           later->windows_->sheetAlert(std::string(kMainWindow.identifier), "Status belum diketahui",
                                                       activity.title, {"Batal"}, [](std::size_t) {});
                         });
                       });
}

// Wires the toolbar to the workspace through weak callbacks and gives it to the settings window,
// which is its Qt parent and so deletes it.
void UnifiedWorkspace::buildSettingsToolbar() {
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  SettingsToolbar::Actions actions;
  actions.section = [self](int segment) {
    if (const auto alive = self.lock()) alive->settingsSectionSelected(segment);
  };
  actions.main = [self] {
    if (const auto alive = self.lock()) alive->toolbarMain();
  };
  // Three tools are handled; any other action passes through without effect.
  actions.tool = [self](ShellAction action) {
    const auto alive = self.lock();
    if (!alive) return;
    if (action == ShellAction::diagnostics) alive->toolbarDiagnostics();
    if (action == ShellAction::about) alive->toolbarAbout();
    if (action == ShellAction::quit) alive->toolbarQuit();
  };
  auto* toolbar = new SettingsToolbar(SettingsToolbarModel(*section_.current(), *stopping_.current(), lookedUp),
                                      std::move(actions), settingsWindow);
  settingsWindow->addToolBar(Qt::TopToolBarArea, toolbar);
  settingsToolbar = toolbar;
}

// The window title and the toolbar come from the same model, so they agree on section and stopping
// state. Either may be absent, for instance before buildSettingsToolbar has run.
void UnifiedWorkspace::refreshToolbars() {
  const SettingsToolbarModel model(*section_.current(), *stopping_.current(), lookedUp);
  if (settingsWindow) settingsWindow->setWindowTitle(QString::fromStdString(model.windowTitle));
  if (settingsToolbar) settingsToolbar->refresh(model);
}

// Changes the flag and redraws the toolbars only on a real change, so a repeated setStopping(true)
// refreshes nothing.
void UnifiedWorkspace::setStopping(bool value) {
  if (*stopping_.current() == value) return;
  set(stopping_, value);
  refreshToolbars();
}

void UnifiedWorkspace::settingsSectionSelected(int segment) {
  if (*stopping_.current()) return;
  // Checked before the segment is used as an index: -1 and the number of sections itself are both
  // refused.
  if (segment < 0 || segment >= static_cast<int>(std::size(kSettingsSections))) return;
  setSection(std::string(kSettingsSections[segment]));
  // Tested after setSection, so during a quit the section has been set but the host is neither
  // refreshed nor laid out.
  if (quitting) return;
  // Reads the section back from the state, so the refresh follows what setSection left there and
  // not the clicked segment.
  if (*section_.current() == kHostRole) host->refreshSettings();
  host->layout();
  refreshToolbars();
}

// Brings the role's content up first and then the main window. Ignored while stopping or quitting.
void UnifiedWorkspace::toolbarMain() {
  if (*stopping_.current() || quitting) return;
  showRole();
  present(mainWindow);
}

// The current role decides whose diagnostics open: the host's own, or the player's for the
// selected computer.
void UnifiedWorkspace::toolbarDiagnostics() {
  if (*stopping_.current()) return;
  if (*role_.current() == kHostRole) {
    host->showDiagnostics();
  } else {
    player->showTool(PlayerTool::diagnostics, *player->selected.current());
  }
}

// Has no stopping check, unlike the main and diagnostics buttons.
void UnifiedWorkspace::toolbarAbout() { host->showAbout(); }

// Uses the same source as the Quit menu item, so both pass the same gate in
// applicationShouldTerminate.
void UnifiedWorkspace::toolbarQuit() { requestTermination(QuitSource::application); }

// Works out from internet mode and role which client should browse, tells each client that exists,
// and then republishes the host panel.
void UnifiedWorkspace::updateInternetBrowse() {
  const auto wanted = InternetBrowse::wanted(*internetMode_.current(), *role_.current());
  // A client refreshes once, automatically, only when its flag changes.
  if (internetHost) internetHost->setBrowsing(wanted.host);
  if (internetPlayer) internetPlayer->setBrowsing(wanted.player);
  presentInternetHost();
}

// Copies the host client's observable values into a plain struct, so that hostPanel computes the
// panel from one set of values, the uptime and a text lookup. The result is pushed to the host in
// a single call.
void UnifiedWorkspace::presentInternetHost() {
  if (!internetHost) return;
  InternetBrowse::HostClient client;
  client.status = *internetHost->status.current();
  client.checked = internetHost->checked;
  client.enabled = *internetHost->enabled.current();
  client.busy = *internetHost->busy.current();
  client.supported = *internetHost->supported.current();
  client.devices = *internetHost->devices.current();
  const bool english = !host::ZYLHostRole::usesIndonesian();
  // The language is read once per call and captured by value, so all texts of one panel are in the
  // same language.
  const auto panel = InternetBrowse::hostPanel(*internetMode_.current(), client, platform::uptimeSeconds(),
                                               [english](std::string_view key) { return InternetCopy::text(key, english); });
  host->internetPresentation(panel.active, panel.status, panel.peers, panel.transport, panel.enabled, panel.busy,
                             panel.ready);
}

// Opens code pairing for the host role. While internet access is not activated, the internet
// dialog is shown instead and no code is requested.
void UnifiedWorkspace::createInternetCode() {
  if (!internetHost) return;
  if (!*internetHost->activated.current()) return setInternetDialog(true);
  if (internetSessions) internetSessions->pairing(InternetPairingModel::Mode::code, InternetRole::host, reviewParent());
}

// The activation check covers switching off as well as on: without activation either request leads
// to the dialog and the availability stays as it is.
void UnifiedWorkspace::setHostInternetAvailability(bool on) {
  if (!internetHost) return;
  if (!*internetHost->activated.current()) return setInternetDialog(true);
  internetHost->setAvailability(on);
}

void UnifiedWorkspace::refreshInternet() {
  if (internetHost) internetHost->refresh();
}

}  // namespace zyl::player
