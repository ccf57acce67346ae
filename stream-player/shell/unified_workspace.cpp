#include "stream-player/shell/unified_workspace.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <filesystem>

#include "platform/bundle.hpp"
#include "platform/capture/system_permissions.hpp"
#include "platform/launcher/own_executable.hpp"
#include "platform/log.hpp"
#include "platform/login_item.hpp"
#include "platform/main_queue.hpp"
#include "stream-core/discovery/discovery_lifecycle.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/rules/appearance_preference.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/internet_identity_factories.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/shell/rules/native_review_checks.hpp"
#include "stream-player/shell/session_pause_watch.hpp"
#include "stream-player/shell/unified_root.hpp"
#include "stream-player/update/desktop_updater.hpp"
#include "stream-player/window/host_role_internet.hpp"
#include "stream-player/window/internet_connect_panel.hpp"
#include "stream-player/window/internet_pairing_panel.hpp"
#include "stream-player/window/local_outgoing_request_panel.hpp"
#include "stream-player/window/player_settings_view.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/session_tool_view.hpp"
#include "stream-player/window/session_view.hpp"

namespace zyl::player {
namespace {

// The frame autosave name a shell window carries once start-up set it.
constexpr const char* kAutosaveProperty = "zylAutosaveName";

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

bool contains(const std::vector<std::string>& arguments, std::string_view wanted) {
  return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

// Hands a shell window's close and resize to the workspace.
class WindowFilter final : public QObject {
 public:
  explicit WindowFilter(std::weak_ptr<UnifiedWorkspace> app) : app_(std::move(app)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto app = app_.lock();
    auto* window = qobject_cast<QWidget*>(watched);
    if (!app || !window) return false;
    if (event->type() == QEvent::Resize) {
      app->windowDidResize();
      return false;
    }
    if (event->type() != QEvent::Close || app->windowShouldClose(window)) return false;
    event->ignore();
    return true;
  }

 private:
  std::weak_ptr<UnifiedWorkspace> app_;
};

// A login item as it reads; an autostart folder that cannot be read is
// unavailable.
LoginItemReading readLoginItem(const platform::LoginItem& item) {
  std::error_code error;
  const auto folder = item.entryPath().parent_path();
  if (std::filesystem::exists(folder, error) && ::access(folder.c_str(), R_OK | X_OK) != 0) {
    return LoginItemReading::unavailable;
  }
  if (error) return LoginItemReading::unavailable;
  return item.status() == platform::LoginItem::Status::enabled ? LoginItemReading::enabled
                                                                : LoginItemReading::notRegistered;
}

}  // namespace

void UnifiedWorkspace::Dependencies::useLoginItem(platform::LoginItem item) {
  auto shared = std::make_shared<const platform::LoginItem>(std::move(item));
  loginItem = [shared] { return readLoginItem(*shared); };
  registerLoginItem = [shared](bool on) {
    if (on) {
      shared->registerItem();
    } else {
      shared->unregisterItem();
    }
  };
}

UnifiedWorkspace::Dependencies UnifiedWorkspace::systemDependencies(std::vector<std::string> arguments) {
  Dependencies dependencies;
  dependencies.useLoginItem(platform::LoginItem::mainApplication());
  dependencies.permissions = platform::makeSystemPermissions();
  dependencies.internet = true;
  dependencies.makeLocalDiscovery = [](std::function<void()> changed) {
    return core::ZYLLocalDiscoveryLifecycle::create(
        {}, std::move(changed), [](std::function<void()> task) { platform::MainQueue::async(std::move(task)); });
  };
  dependencies.watchSleep = [](std::function<void()> pause) -> std::unique_ptr<QObject> {
    return std::make_unique<SessionPauseWatch>(std::move(pause));
  };
  dependencies.arguments = std::move(arguments);
  dependencies.startOwnExecutable = [](const std::vector<std::string>& arguments) {
    return platform::launcher::startOwnExecutable(arguments);
  };
  return dependencies;
}

std::shared_ptr<UnifiedWorkspace> UnifiedWorkspace::create(bool review, Dependencies dependencies) {
  auto workspace = std::make_shared<UnifiedWorkspace>(Passkey{}, review, std::move(dependencies));
  workspace->construct();
  return workspace;
}

UnifiedWorkspace::UnifiedWorkspace(Passkey, bool review, Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      review(review),
      standard_(dependencies_.standard ? *dependencies_.standard : platform::UserDefaults::standard()) {}

UnifiedWorkspace::~UnifiedWorkspace() {
  observations.clear();
  internetObservations.clear();
  lifecycleObservers.clear();
  if (localDiscovery) localDiscovery->stop();
  if (internetSessions) internetSessions->close();
  for (const auto& client : {internetHost, internetPlayer}) {
    if (client) client->close();
  }
  if (player && !terminated_) player->shutdown();
  // The roles' views go with the role, before the windows that show them.
  internetSessions.reset();
  internetHostRole_.reset();
  delete trustedWindow;
  host.reset();
  delete mainWindow;
  delete settingsWindow;
}

platform::Published<std::uint64_t>::Subscription UnifiedWorkspace::observeChanges(std::function<void()> observer) {
  return changes_.observe([](std::function<void()> task) { platform::MainQueue::async(std::move(task)); },
                          [observer = std::move(observer)](const auto&) { observer(); });
}

void UnifiedWorkspace::setRole(std::string value) { set(role_, std::move(value)); }
void UnifiedWorkspace::setSection(std::string value) { set(section_, std::move(value)); }
void UnifiedWorkspace::setInternetMode(bool value) {
  set(internetMode_, value);
  updateInternetBrowse();
}
void UnifiedWorkspace::setInternetDialog(bool value) { set(internetDialog_, value); }
void UnifiedWorkspace::setAppearance(std::string value) { set(appearance_, std::move(value)); }
void UnifiedWorkspace::setStartup(bool value) { set(startup_, value); }
void UnifiedWorkspace::setLanguage(std::string value) { set(language_, std::move(value)); }
void UnifiedWorkspace::setAutomaticUpdates(bool value) { set(automaticUpdates_, value); }

void UnifiedWorkspace::construct() {
  // 1–2: no quit coordinator yet; the initial values are the fields' own.
  draft_ = std::make_unique<SettingsDraft>(draftPort());
  // 3. The update client and the draft of its automatic flag.
  if (dependencies_.makeUpdater) updater = dependencies_.makeUpdater(review);
  if (updater) automaticUpdates_.publish(initial(updater->automatic()));
  // 4. The player's defaults suite of the mode.
  auto suite = dependencies_.playerSuite ? *dependencies_.playerSuite : PlayerWorkspace::suite(review);
  // 5. The appearance.
  savedAppearance = standard_.string(host::kAppearanceDefaultsKey).value_or("system");
  appearance_.publish(initial(savedAppearance));
  // 6. Start at login and the role.
  if (!review) {
    savedStartup = dependencies_.loginItem && dependencies_.loginItem() == LoginItemReading::enabled;
    startup_.publish(initial(savedStartup));
  }
  role_.publish(initial(initialRole(review ? std::nullopt : standard_.string(kLastRoleKey), review)));
  // 7. The host role and the language it reads.
  host = dependencies_.makeHost ? dependencies_.makeHost(review) : std::make_unique<host::ZYLHostRole>(review);
  savedLanguage = host::ZYLHostRole::language();
  language_.publish(initial(savedLanguage));
  // 8. The player role with its window port.
  player = PlayerWorkspace::create(review, suite, kDesktopPort, dependencies_.scanner, dependencies_.startInspection);
  windows_ = std::make_shared<QtPlayerWindows>(suite);
  windows_->contents.session = SessionView::content(player);
  windows_->contents.tool = SessionToolView::content(player);
  windows_->contents.settings = PlayerSettingsView::content(player);
  player->windows = windows_;
  // 9. The two windows.
  mainWindow = new QMainWindow;
  settingsWindow = new QMainWindow;
  for (auto [window, shape] : {std::pair{mainWindow, kMainWindow}, {settingsWindow, kSettingsWindow}}) {
    window->setWindowTitle(QString::fromStdString(host::ZYLHostRole::localizedCopy(shape.title)));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setMinimumSize(kSettingsWindow.minimumWidth, kSettingsWindow.minimumHeight);
    window->resize(shape.width, shape.height);
    if (const auto* screen = QGuiApplication::primaryScreen()) {
      const auto free = screen->availableGeometry();
      window->move(free.center() - QPoint(shape.width / 2, shape.height / 2));
    }
  }
  // 11–12. The internet clients and their coordinator.
  if (dependencies_.internet) {
    const std::weak_ptr<UnifiedWorkspace> self = weak();
    if (dependencies_.makeInternetClient) {
      internetHost = dependencies_.makeInternetClient(InternetRole::host, suite, !review);
      internetPlayer = dependencies_.makeInternetClient(InternetRole::player, suite, !review);
    } else {
      internetHost =
          InternetClient::create(InternetRole::host, suite, hostIdentityFactory([self]() -> HostInternetIdentity {
                                   const auto alive = self.lock();
                                   if (!alive || !alive->host) throw std::runtime_error("host role gone");
                                   auto identity = alive->host->internetIdentity();
                                   return HostInternetIdentity{identity.identity.identity(), identity.hostID};
                                 }),
                                 !review);
      internetPlayer = InternetClient::create(InternetRole::player, suite, playerIdentityFactory(suite), !review);
    }
    if (!review) {
      internetHostRole_ = std::make_shared<HostRoleInternet>(*host);
      const auto& makeEngine = dependencies_.internetSessionsEngine;
      auto engine = makeEngine ? makeEngine() : InternetSessionsEngine::real();
      internetSessions =
          InternetSessions::create(internetHostRole_, player, internetHost, internetPlayer, std::move(engine));
      // The review panels are the windows' own, on the main window.
      internetSessions->reviewHooks.openPanel = &InternetConnectPanel::make;
      internetSessions->reviewHooks.openPairing = &InternetPairingPanel::make;
      internetSessions->reviewHooks.intentParent = [self] {
        const auto alive = self.lock();
        return alive ? alive->reviewParent() : std::any();
      };
      // Relay A: a change of the coordinator, one main-queue turn later.
      auto relay = [self](const auto&) {
        if (const auto alive = self.lock()) alive->announceChange();
      };
      watchField(internetSessions->busy, relay);
      watchField(internetSessions->detail, relay);
      watchField(internetSessions->outgoingState, relay);
    }
  }
  // 13. The host role's first seven callbacks.
  installHostCallbacks();
  // 14. Relay B.
  observeInternetClients();
  // 15. An unknown role word was replaced at step 6.
  // 16. Both windows to the workspace and the host role, and into the
  // player's window table.
  mainWindow->setObjectName(text(kMainWindow.identifier));
  settingsWindow->setObjectName(text(kSettingsWindow.identifier));
  host->attach(mainWindow, settingsWindow);
  auto closing = std::make_unique<WindowFilter>(weak());
  mainWindow->installEventFilter(closing.get());
  settingsWindow->installEventFilter(closing.get());
  lifecycleObservers.push_back(std::move(closing));
  player->windows->registerWindow(std::string(kMainWindow.identifier), std::make_shared<QtPlayerWindow>(mainWindow));
  player->windows->registerWindow(std::string(kSettingsWindow.identifier),
                                  std::make_shared<QtPlayerWindow>(settingsWindow));
  // 17. The remaining callbacks.
  installRemainingCallbacks();
  // 18. The root of each window.
  mainWindow->setCentralWidget(new UnifiedRoot(shared_from_this(), false));
  settingsWindow->setCentralWidget(new UnifiedRoot(shared_from_this(), true));
  // 19. The settings toolbar.
  buildSettingsToolbar();
  // 20. Relay C: the player's changes, one main-queue turn later.
  {
    const std::weak_ptr<UnifiedWorkspace> self = weak();
    observations.push_back(player->observeChanges([self] {
      const auto alive = self.lock();
      if (!alive) return;
      alive->announceChange();
      alive->updateStatusMenu();
      alive->refreshToolbars();
    }));
  }
  // 21–23.
  showRole();
  if (!quitting) {
    if (*section_.current() == kHostRole) host->refreshSettings();
    host->layout();
    refreshToolbars();
  }
  applyAppearance();
  readStartupStatus();
  // 24. The main window's fixed size (its content's, the menu bar above
  // it): no resizing, zooming or full screen.
  mainWindow->layout()->setSizeConstraint(QLayout::SetFixedSize);
  mainWindow->adjustSize();
  mainWindow->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  mainWindow->setWindowFlag(Qt::WindowFullscreenButtonHint, false);
  settingsWindow->setMinimumSize(kSettingsWindow.minimumWidth, kSettingsWindow.minimumHeight);
  settingsWindow->resize(kSettingsWindow.width, kSettingsWindow.height);
}

void UnifiedWorkspace::installHostCallbacks() {
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  host->setOpenInternetOptions([self] {
    if (const auto alive = self.lock()) alive->setInternetDialog(true);
  });
  host->setOpenLocalTrusted([self] {
    if (const auto alive = self.lock()) alive->showTrustedDevices(std::string(kHostRole), false);
  });
  host->setOpenLocalRequest([self](const host::ZYLHostDestination& destination, const std::string& source,
                                   const std::string& profile, int inputDevices, bool sendNow,
                                   host::ZYLHostRole::LocalRequestStart start) {
    if (const auto alive = self.lock()) {
      alive->openLocalRequest(destination, source, profile, inputDevices, sendNow, std::move(start));
    }
  });
  host->setCreateInternetCode([self] {
    if (const auto alive = self.lock()) alive->createInternetCode();
  });
  host->setSetInternetAvailability([self](bool on) {
    if (const auto alive = self.lock()) alive->setHostInternetAvailability(on);
  });
  host->setRefreshInternet([self] {
    if (const auto alive = self.lock()) alive->refreshInternet();
  });
  host->setStartInternetRequest([self](const std::string& request) {
    if (const auto alive = self.lock()) alive->startInternetRequest(request);
  });
}

void UnifiedWorkspace::installRemainingCallbacks() {
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  player->openMain = [self] {
    const auto alive = self.lock();
    if (!alive || alive->quitting) return;
    alive->setRole(std::string(kPlayerRole));
    alive->showRole();
    present(alive->mainWindow);
  };
  player->openSharedSettings = [self] {
    if (const auto alive = self.lock()) alive->showSettings(std::string(kPlayerRole));
  };
  player->appearanceChanged = [self] {
    if (const auto alive = self.lock()) alive->applyAppearance();
  };
  host->setShowSettings([self] {
    if (const auto alive = self.lock()) alive->showSettings(std::string(kHostRole));
  });
  const std::weak_ptr<PlayerWorkspace> weakPlayer = player;
  host->setFindDevices([weakPlayer] {
    if (const auto alive = weakPlayer.lock()) alive->search();
  });
  host::ZYLHostRole* role = host.get();
  player->discovered = [self, role](const core::ZYLDiscoverySnapshot& snapshot) {
    // The role lives as long as the workspace that owns it.
    if (self.lock()) role->destinations(localAccessDestinations(snapshot));
  };
  host->setChanged([self] {
    const auto alive = self.lock();
    if (!alive) return;
    alive->announceChange();
    alive->updateStatusMenu();
    alive->refreshToolbars();
    alive->presentLocalRequests();
  });
  player->desktop->localChanged = [self] {
    if (const auto alive = self.lock()) alive->presentLocalRequests();
  };
}

void UnifiedWorkspace::observeInternetClients() {
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  auto relay = [self](const auto&) {
    const auto alive = self.lock();
    if (!alive) return;
    alive->announceChange();
    alive->presentInternetHost();
  };
  for (const auto& client : {internetHost, internetPlayer}) {
    if (!client) continue;
    watchField(client->status, relay);
    watchField(client->busy, relay);
    watchField(client->enabled, relay);
    watchField(client->activated, relay);
    watchField(client->supported, relay);
    watchField(client->devices, relay);
  }
}

void UnifiedWorkspace::startFrontend() {
  if (quitting) return;
  // 2. The application's icon, when the logo reads.
  if (const auto resources = platform::Bundle::resourcesDir()) {
    QImageReader logo(QString::fromStdString((*resources / "logo.png").string()));
    const auto image = logo.read();
    if (!image.isNull()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
  }
  // 3. The menus; the status item joins with the status menu.
  buildMenus();
  // 4. Both roles.
  player->start();
  host->start();
  // 5. The local-network monitor.
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  if (!review && dependencies_.makeLocalDiscovery) {
    localDiscovery = dependencies_.makeLocalDiscovery([self] {
      const auto alive = self.lock();
      if (!alive || *alive->internetMode.current()) return;
      alive->player->search();
      alive->host->refreshLocalDiscovery();
    });
    if (localDiscovery) localDiscovery->start();
  }
  // ...and the windows' frames, restored from their autosave names.
  if (!review) {
    for (auto [window, shape] : {std::pair{mainWindow, kMainWindow}, {settingsWindow, kSettingsWindow}}) {
      window->setProperty(kAutosaveProperty, text(shape.autosave));
      if (const auto saved = standard_.string(shape.autosave)) {
        window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
      }
    }
  }
  // 6. Shown unless launched as a login item.
  if (!contains(dependencies_.arguments, "--login-item") && !quitting) {
    showRole();
    present(mainWindow);
  }
  // 7. Sleep and the session's lock pause every open session.
  if (dependencies_.watchSleep) {
    if (auto watch = dependencies_.watchSleep([self] {
          if (const auto alive = self.lock()) alive->pauseOpenSessions();
        })) {
      lifecycleObservers.push_back(std::move(watch));
    }
  }
  // 8. The review checks into the folder named after their switch.
  if (const auto directory = nativeReviewDirectory(dependencies_.arguments); review && directory) {
    runNativeReview(*directory);
  }
}

void UnifiedWorkspace::applicationDidBecomeActive() { readStartupStatus(); }

void UnifiedWorkspace::windowDidResize() { host->layout(); }

void UnifiedWorkspace::showRole() {
  if (quitting) return;
  updateInternetBrowse();
  if (!review) {
    standard_.set(kLastRoleKey, *role_.current());
    standard_.synchronize();
  }
  host->layout();
  refreshToolbars();
}

void UnifiedWorkspace::showSettings(std::optional<std::string> sectionName) {
  if (quitting) return;
  if (sectionName) setSection(std::move(*sectionName));
  if (*section_.current() == kHostRole) host->refreshSettings();
  host->layout();
  refreshToolbars();
  present(settingsWindow);
}

void UnifiedWorkspace::openMain() {
  if (quitting) return;
  showRole();
  present(mainWindow);
}

void UnifiedWorkspace::openHost() {
  if (quitting) return;
  setRole(std::string(kHostRole));
  showRole();
  present(mainWindow);
}

void UnifiedWorkspace::openMobileClient() {
  if (quitting || !dependencies_.startOwnExecutable) return;
  if (const auto error = dependencies_.startOwnExecutable({"--mobile-client"})) {
    platform::log::error("shell", "The mobile client did not start: " + error->description);
  }
}

void UnifiedWorkspace::openTVClient() {
  if (quitting || !dependencies_.startOwnExecutable) return;
  if (const auto error = dependencies_.startOwnExecutable({"--tv-client"})) {
    platform::log::error("shell", "The television client did not start: " + error->description);
  }
}

void UnifiedWorkspace::settings() { showSettings(); }

void UnifiedWorkspace::startupSettings() { showSettings(std::string(kGeneralSection)); }

void UnifiedWorkspace::diagnostics() {
  if (!quitting) host->showDiagnostics();
}

void UnifiedWorkspace::about() { host->showAbout(); }

void UnifiedWorkspace::openSession(const std::optional<std::string>& id) {
  if (quitting || !id) return;
  player->openSession(*id);
}

void UnifiedWorkspace::reviewSession() {
  if (!review) return;
  const auto computers = player->computers.current();
  if (!computers->empty()) player->openSession(computers->front().id);
}

bool UnifiedWorkspace::applicationShouldHandleReopen() {
  if (!quitting) {
    showRole();
    present(mainWindow);
  }
  return true;
}

void UnifiedWorkspace::saveFrame(QWidget* window) {
  const auto name = window->property(kAutosaveProperty).toString();
  if (name.isEmpty()) return;
  standard_.set(name.toStdString(), window->saveGeometry().toBase64().toStdString());
  standard_.synchronize();
}

bool UnifiedWorkspace::windowShouldClose(QWidget* window) {
  if (window == mainWindow) {
    saveFrame(window);
    window->hide();
    return false;
  }
  if (window == settingsWindow) {
    // Hidden, never closed; unapplied settings are asked about first.
    saveFrame(window);
    if (!hasDraft()) {
      window->hide();
    } else if (!hasSheet(window)) {
      present(window);
      reviewDrafts(window, [self = weak()] {
        if (const auto alive = self.lock()) alive->settingsWindow->hide();
      });
    }
    return false;
  }
  return true;
}

void UnifiedWorkspace::activateFromOtherInstance() {
  if (quitting) return;
  present(mainWindow);
  for (auto* window : {settingsWindow}) {
    if (window->isVisible()) window->raise();
  }
  for (auto* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window != mainWindow) window->raise();
  }
  mainWindow->raise();
}

void UnifiedWorkspace::present(QWidget* window) {
  if (!window) return;
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const auto free = screen->availableGeometry();
    const auto frame = window->geometry();
    const auto shown = presentedFrame({frame.x(), frame.y(), frame.width(), frame.height()},
                                      ShellRect{free.x(), free.y(), free.width(), free.height()});
    window->setGeometry(shown.x, shown.y, shown.width, shown.height);
  }
  window->show();
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->raise();
  window->activateWindow();
  if (auto* content = window->layout()) content->activate();
}

void UnifiedWorkspace::readStartupStatus() {
  std::string status;
  if (review) {
    status = reviewStartupStatusText(*startup_.current());
  } else {
    status = startupStatusText(dependencies_.loginItem ? dependencies_.loginItem() : LoginItemReading::unavailable);
  }
  if (status != *startupStatus_.current()) set(startupStatus_, std::move(status));
}

void UnifiedWorkspace::applyAppearance() {
  const auto choice = host::hostAppearancePreference(*appearance_.current());
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    host::apply(choice.value_or(host::HostAppearancePreference::system));
  }
  for (auto* window : {mainWindow, settingsWindow}) {
    if (window) window->update();
  }
}

void UnifiedWorkspace::pauseOpenSessions() {
  const auto state = player->state.current();
  for (const auto& [id, session] : state->sessions) {
    (void)session;
    player->edit(id, [](ReviewSession& open) {
      open.paused = true;
      open.inputCaptured = false;
    });
    player->desktop->pause(id, true);
  }
}

void UnifiedWorkspace::startInternetRequest(const std::string& request) {
  if (!quitting && internetSessions) internetSessions->reviewHost(request, reviewParent());
}

void UnifiedWorkspace::reviewInternet(const std::string& deviceID) {
  if (!quitting && internetSessions) internetSessions->review(deviceID, reviewParent(), std::nullopt);
}

std::any UnifiedWorkspace::reviewParent() const { return std::any(static_cast<QWidget*>(mainWindow)); }

void UnifiedWorkspace::openLocalRequest(const host::ZYLHostDestination& destination, const std::string& source,
                                        const std::string& profile, int inputDevices, bool sendNow,
                                        LocalRequestStart start) {
  if (quitting || windows_->hasSheet(std::string(kMainWindow.identifier))) return;
  auto* panel = new LocalOutgoingRequestPanel(destination, source, profile, inputDevices, sendNow, mainWindow,
                                              std::move(start));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  outgoingPanel = panel;
  panel->open();
}

}  // namespace zyl::player
