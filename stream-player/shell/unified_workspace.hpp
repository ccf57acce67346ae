#pragma once
// UnifiedWorkspace: the application's central object, one per process. It
// holds both roles (the host through its role facade, the player through
// its workspace), builds the two shell windows (main and settings), wires
// the roles to each other with callbacks that hold their targets weakly,
// and starts them once the application runs. Its published fields move one
// change signal, `changes`, which views observe on the next main-queue
// turn. Main queue only; it lives until the process ends.
#include <QObject>
#include <QPointer>

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/domain_error.hpp"
#include "platform/login_item.hpp"
#include "platform/main_queue.hpp"
#include "platform/permissions.hpp"
#include "platform/published.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-player/account/internet_role.hpp"
#include "stream-player/quit/quit_coordinator.hpp"
#include "stream-player/shell/rules/quit_gate.hpp"
#include "stream-player/shell/rules/settings_draft.hpp"
#include "stream-player/shell/rules/shell_menus.hpp"
#include "stream-player/shell/rules/unified_rules.hpp"
#include "stream-player/workspace/player_workspace.hpp"

class QMainWindow;
class QWidget;

namespace zyl::core {
class ZYLLocalDiscoveryLifecycle;
}

namespace zyl::player {

class DesktopUpdater;
class InternetClient;
class InternetSessions;
struct InternetSessionsEngine;
class InternetHost;
class LocalOutgoingRequestPanel;
class QtPlayerWindows;
class SettingsToolbar;
class ShellStatusItem;

class UnifiedWorkspace : public QObject, public std::enable_shared_from_this<UnifiedWorkspace> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  static constexpr std::uint16_t kDesktopPort = 28001;
  // How long the quit waits for the host role to shut down.
  static constexpr std::chrono::seconds kShutdownWait{15};

  // Everything it would otherwise take from the system; tests replace each.
  struct Dependencies {
    // The host role facade; the real one when empty.
    std::function<std::unique_ptr<host::ZYLHostRole>(bool review)> makeHost;
    std::optional<platform::UserDefaults> standard;  // the standard defaults
    std::optional<platform::UserDefaults> playerSuite;
    PlayerWorkspace::Scanner scanner;
    PlayerWorkspace::StartInspection startInspection;
    // The main application's login item as it reads now.
    std::function<LoginItemReading()> loginItem;
    // Registers (true) or unregisters it; throws with the system's text.
    // Without it a change of start at login cannot be applied.
    std::function<void(bool)> registerLoginItem;
    // Both of the above through `item`.
    void useLoginItem(platform::LoginItem item);
    // What the general page's permission rows read; none reads as unknown.
    std::shared_ptr<platform::Permissions> permissions;
    // The update client; none when empty (tests), the installation's
    // otherwise through makeSystem().
    std::function<std::shared_ptr<DesktopUpdater>(bool review)> makeUpdater;
    // Whether the internet clients and the sessions coordinator are built.
    bool internet = false;
    // An internet client of `role` over the player's suite, and the
    // coordinator's engine; the system's when empty.
    std::function<std::shared_ptr<InternetClient>(InternetRole role, const platform::UserDefaults& suite,
                                                  bool enabled)>
        makeInternetClient;
    std::function<InternetSessionsEngine()> internetSessionsEngine;
    // The local-network monitor with its change handler; none when empty.
    std::function<std::shared_ptr<core::ZYLLocalDiscoveryLifecycle>(std::function<void()> changed)>
        makeLocalDiscovery;
    // Starts watching for sleep and the session's lock; the watch ends
    // with the returned object. None when empty.
    std::function<std::unique_ptr<QObject>(std::function<void()> pause)> watchSleep;
    // The process's arguments ("--login-item", "--native-review-checks").
    std::vector<std::string> arguments;
    // Where the host role's status lines go ("ZYL Host: <status>").
    std::function<void(const std::string&)> hostStatus;
    // Ends the event loop with a status, once the roles are down.
    std::function<void(int)> exit;
    // The running build's identifier and the application's delegate, as
    // the native review reads them.
    std::string bundleIdentifier;
    std::function<const UnifiedWorkspace*()> applicationDelegate;
    // Starts this program again with the given arguments (the mobile
    // client's own process); nothing happens when empty.
    std::function<std::optional<platform::DomainError>(const std::vector<std::string>& arguments)> startOwnExecutable;
  };
  // The system's: the real host role, defaults, login item, update client,
  // internet clients, network monitor and sleep watch.
  static Dependencies systemDependencies(std::vector<std::string> arguments);

  static std::shared_ptr<UnifiedWorkspace> create(bool review, Dependencies dependencies);
  UnifiedWorkspace(Passkey, bool review, Dependencies dependencies);
  ~UnifiedWorkspace() override;
  UnifiedWorkspace(const UnifiedWorkspace&) = delete;
  UnifiedWorkspace& operator=(const UnifiedWorkspace&) = delete;

 private:
  template <class T>
  static std::shared_ptr<const T> initial(T value) {
    return std::make_shared<const T>(std::move(value));
  }
  Dependencies dependencies_;
  platform::Published<bool> automaticUpdates_{initial(false)};
  platform::Published<std::string> role_{initial(std::string(kHostRole))};
  platform::Published<bool> internetMode_{initial(false)};
  platform::Published<bool> internetDialog_{initial(false)};
  platform::Published<std::string> section_{initial(std::string(kGeneralSection))};
  platform::Published<std::string> language_{initial(std::string("auto"))};
  platform::Published<std::string> appearance_{initial(std::string("system"))};
  platform::Published<bool> startup_{initial(false)};
  platform::Published<std::string> startupStatus_{initial(std::string("Tidak terdaftar"))};
  platform::Published<bool> stopping_{initial(false)};
  platform::Published<std::uint64_t> changes_{initial(std::uint64_t{0})};

 public:
  // Stored fields, in order ("published" ones through their references);
  // those up to the updater are set while it is built and never replaced.
  const bool review;
  std::unique_ptr<host::ZYLHostRole> host;
  std::shared_ptr<PlayerWorkspace> player;
  QMainWindow* mainWindow = nullptr;
  QMainWindow* settingsWindow = nullptr;
  // The one quit coordinator of the process.
  const std::shared_ptr<QuitCoordinator> coordinator = QuitCoordinator::create();
  std::shared_ptr<DesktopUpdater> updater;  // none in tests
  const platform::Published<bool>& automaticUpdates = automaticUpdates_;
  const platform::Published<std::string>& role = role_;
  const platform::Published<bool>& internetMode = internetMode_;
  const platform::Published<bool>& internetDialog = internetDialog_;
  std::shared_ptr<InternetClient> internetHost;
  std::shared_ptr<InternetClient> internetPlayer;
  std::shared_ptr<InternetSessions> internetSessions;  // none in review mode
  const platform::Published<std::string>& section = section_;
  const platform::Published<std::string>& language = language_;
  std::string savedLanguage;
  const platform::Published<std::string>& appearance = appearance_;
  const platform::Published<bool>& startup = startup_;
  QPointer<QWidget> trustedWindow;
  std::set<std::string> seenLocalRequests;
  const platform::Published<std::string>& startupStatus = startupStatus_;
  const platform::Published<bool>& stopping = stopping_;
  std::string savedAppearance;
  bool savedStartup = false;
  QPointer<ShellStatusItem> statusItem;  // the tray icon once the menus are built
  QPointer<SettingsToolbar> settingsToolbar;
  std::shared_ptr<core::ZYLLocalDiscoveryLifecycle> localDiscovery;
  std::vector<platform::Published<std::uint64_t>::Subscription> observations;
  std::vector<std::shared_ptr<void>> internetObservations;  // relay B's, one per published field
  bool quitting = false;
  bool mayTerminate = false;
  QPointer<QWidget> progress;
  QPointer<LocalOutgoingRequestPanel> outgoingPanel;
  std::vector<std::unique_ptr<QObject>> lifecycleObservers;

  const platform::Published<std::uint64_t>& changes = changes_;
  // `observer` runs on the main queue on the turn after a burst of changes.
  [[nodiscard]] platform::Published<std::uint64_t>::Subscription observeChanges(std::function<void()> observer);

  // The machine's permissions for the general page; may be none.
  platform::Permissions* permissions() const { return dependencies_.permissions.get(); }

  // Published fields the views edit.
  void setRole(std::string value);
  void setSection(std::string value);
  void setInternetMode(bool value);
  void setInternetDialog(bool value);
  void setAppearance(std::string value);
  void setStartup(bool value);
  void setLanguage(std::string value);
  void setAutomaticUpdates(bool value);

  // The settings draft of both roles and the shell
  // (unified_settings_draft.cpp). Some pair is unapplied.
  bool hasDraft() const;
  // Applies everything in order; on the first failure an error alert on
  // the settings window, false, and what was applied before stays.
  bool applySettings();
  // Resets the section shown: the host's or the player's; "Umum" nothing.
  void resetCategory();
  // Asks "Terapkan perubahan Pengaturan?" on `window` (a sheet unless it
  // shows one already, or there is none) and handles the answer:
  // "Terapkan" applies, "Buang perubahan" discards, "Batal" does nothing.
  // `completion` runs only after a discard or a successful apply.
  void reviewDrafts(QWidget* window, std::function<void()> completion);
  // A window-modal dialog of `window` is showing.
  static bool hasSheet(const QWidget* window);

  // Launching finished: menus, both roles, the network monitor, the main
  // window unless launched as a login item, the sleep watch.
  void startFrontend();
  // Never: the application runs on with its windows hidden.
  static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
  void applicationDidBecomeActive();
  // The main window's content was resized.
  void windowDidResize();

  // Window and role actions.
  void showRole();
  void showSettings(std::optional<std::string> sectionName = std::nullopt);
  void openMain();
  void openHost();
  // The phone and tablet client, in a process of its own: its receiver
  // listens on the player's port and its data is its own.
  void openMobileClient();
  // The same client's television form, likewise (one of the two runs).
  void openTVClient();
  void settings();
  void startupSettings();
  void diagnostics();
  void about();
  void openSession(const std::optional<std::string>& id);
  void reviewSession();
  bool applicationShouldHandleReopen();
  // The main window hides; the settings window hides; others close.
  bool windowShouldClose(QWidget* window);
  // A second start asked for this instance: the main window and every
  // visible shell window come to the front.
  void activateFromOtherInstance();

  // Brings a window to the front within its screen's free area.
  static void present(QWidget* window);

  // The login item's status text; the appearance to the application and
  // both windows.
  void readStartupStatus();
  void applyAppearance();
  // Every open player session paused, its input released.
  void pauseOpenSessions();

  // Members whose bodies join with the menus, toolbars, internet browsing,
  // trusted devices and local requests.
  void updateStatusMenu();
  void refreshToolbars();
  void updateInternetBrowse();
  void presentInternetHost();
  // Opens the trusted devices window of the request not yet shown (host
  // first), once per request (unified_local_requests.cpp).
  void presentLocalRequests();
  // Opens, focuses or replaces the trusted devices window of `role` (the
  // current one when none); an automatic open leaves a visible one alone.
  void showTrustedDevices(std::optional<std::string> role = std::nullopt, bool automatic = false);

  // The outgoing local request sheet on the main window; dropped while the
  // window shows a sheet.
  using LocalRequestStart = host::ZYLHostRole::LocalRequestStart;
  void openLocalRequest(const host::ZYLHostDestination& destination, const std::string& source,
                        const std::string& profile, int inputDevices, bool sendNow, LocalRequestStart start);
  // The menus, the status item, the settings toolbar and their actions
  // (unified_menus.cpp). An item's payload of an unexpected kind does nothing.
  void configureMenus();
  void configureStatusItem();
  void runMenuItem(const ShellMenuItem& item);
  void stopHost(const MenuPayload& represented);
  void buildSettingsToolbar();
  void settingsSectionSelected(int segment);
  void toolbarMain();
  void toolbarDiagnostics();
  void toolbarAbout();
  void toolbarQuit();
  // A quit run under way; every change refreshes the toolbars.
  void setStopping(bool value);
  // The host's internet rows and the review checks.
  void createInternetCode();
  void setHostInternetAvailability(bool on);
  void refreshInternet();
  void startInternetRequest(const std::string& request);
  // The player's internet computer row: a review of connecting to `deviceID`.
  void reviewInternet(const std::string& deviceID);
  // What the review panels sit on: the main window, as the QWidget* the
  // panels take.
  std::any reviewParent() const;
  // The native review into `directory` (native_review.cpp); the handle
  // need not be kept.
  platform::MainTask<> runNativeReview(const std::string& directory);

  // The change signal itself, for the views that observe it.
  platform::Published<std::uint64_t>& changeSignal() { return changes_; }

  // The quit (unified_quit.cpp). Every way out calls requestTermination:
  // the menus, the tray, the toolbar, the update install button, Ctrl+Q,
  // the system's quit sources and the end of a quit run. It asks the gate;
  // "now" cleans up and ends the event loop with status 0.
  void requestTermination(QuitSource source);
  // The gate: refuses every request but the one after a finished quit run,
  // and starts the drafts question, the review or (nobody to ask) the stops.
  TerminateReply applicationShouldTerminate(QuitSource source);
  // What a quit must stop now: the player's activities, the host's and the
  // coordinator's unresolved ones, by id.
  std::vector<QuitActivity> currentActivities();
  void reviewQuit();
  void beginQuit(std::vector<QuitActivity> snapshot, std::optional<host::ZYLHostActivity> hostSnapshot);
  void cancelQuit();
  void showUnknown(const std::vector<QuitActivity>& activities);
  void finishTermination();
  // The last clean-up, once; the event loop ends after it.
  void applicationWillTerminate();

 private:
  void announceChange() { changes_.publish(std::make_shared<const std::uint64_t>(*changes_.current() + 1)); }
  template <class T>
  void set(platform::Published<T>& field, T value) {
    field.publish(std::make_shared<const T>(std::move(value)));
    announceChange();
  }
  void construct();
  // The draft's port over the roles, the standard defaults, the updater
  // and the login item; its values from and back into the fields.
  SettingsDraftPort draftPort();
  ShellDraftValues draftValues() const;
  void takeDraftValues(const ShellDraftValues& values);
  void showSettingsError(const std::string& error);
  // The internet pairing window in its trusted mode, for "Host" or "Player".
  void openInternetPairing(const std::string& role);
  void installHostCallbacks();
  void installRemainingCallbacks();
  void observeInternetClients();
  void buildMenus();
  // The window's frame under its autosave name, when it has one.
  void saveFrame(QWidget* window);
  std::weak_ptr<UnifiedWorkspace> weak() { return weak_from_this(); }
  // Relays a published field of a client or the coordinator, kept in
  // internetObservations.
  template <class T, class Relay>
  void watchField(const platform::Published<T>& field, Relay relay) {
    // The fields are published read-only; observing changes nothing.
    auto subscription = const_cast<platform::Published<T>&>(field).observe(platform::MainQueue::async, relay);
    internetObservations.push_back(std::make_shared<decltype(subscription)>(std::move(subscription)));
  }

  // The quit run's steps after the host's freeze and the coordinator's answer.
  void quitRunFrozen(const std::vector<QuitActivity>& snapshot, bool unchanged);
  void quitRunAnswered(const std::vector<QuitActivity>& snapshot, const QuitCoordinator::Results& outcomes);
  void endProgress();
  QuitActivity hostActivity(const host::ZYLHostActivity& activity);

  std::shared_ptr<QtPlayerWindows> windows_;
  // A quit nobody can answer (shutdown, a signal): no alert, no drafts, and
  // it terminates with unknown outcomes too.
  bool urgentQuit_ = false;
  QuitSource quitSource_ = QuitSource::application;  // of the quit under way
  bool reporting_ = false;  // the unknown outcomes' alert shows
  bool finishing_ = false;
  bool terminated_ = false;
  std::shared_ptr<InternetHost> internetHostRole_;
  platform::UserDefaults standard_;
  std::unique_ptr<SettingsDraft> draft_;
  // The automatic flag when there is no updater (tests).
  bool automaticWithoutUpdater_ = false;
};

}  // namespace zyl::player
