#pragma once
// PlayerWorkspace: the player role's controller, one per process. It holds
// the known computers, the session windows' state, the preferences, the open
// windows and peer connections, and owns the player's DesktopSessions.
// Shared (create()) and used on the main queue only. Published fields may be
// read and observed from anywhere; besides them one workspace-wide signal,
// `changes`, moves on every published change, and views observe it through
// observeChanges() on the next main-queue turn. Operations of the workspace
// are added to this class, one source file per concern.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gamepad/gamepad_source.hpp"
#include "platform/main_task.hpp"
#include "platform/published.hpp"
#include "platform/user_defaults.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-host/codecs/runtime_codec_matrix.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/model/player_preferences.hpp"
#include "stream-player/model/review_session_state.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/quit/quit_activity.hpp"
#include "stream-player/records/internet_device.hpp"
#include "stream-player/records/player_computer.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/workspace/player_windows.hpp"

namespace zyl::player {

class DesktopExtensions;

class PlayerWorkspace : public std::enable_shared_from_this<PlayerWorkspace>, public PlayerWindowDelegate {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  template <class T = void>
  using Task = platform::MainTask<T>;
  // Runs one local discovery scan.
  using Scanner = std::function<Task<core::ZYLDiscoverySnapshot>()>;
  // Starts the device's codec inspection for this launch.
  using StartInspection = std::function<void()>;

  // The player's defaults suites (storage names, kept as they are).
  static constexpr std::string_view kSuite = "com.zyl.stream.player.macos.development";
  static constexpr std::string_view kReviewSuite = "com.zyl.stream.unified.review.player";
  static constexpr std::string_view kComputersKey = "computers";
  static constexpr std::string_view kPreferencesKey = "preferences";
  static constexpr std::string_view kAutoJoinKey = "internetAutoJoin";
  static constexpr std::size_t kAutoJoinLimit = 256;
  static constexpr std::size_t kAutoJoinKeyBytes = 512;

  // Never throws: unreadable stored data gives an empty catalog or auto-join
  // map. An empty scanner is one 1.5 s local scan off the main queue; an
  // empty startInspection starts the codec inspection without forcing it
  // (outside review only either way).
  static std::shared_ptr<PlayerWorkspace> create(bool review, platform::UserDefaults defaults,
                                                 std::uint16_t desktopPort, Scanner scanner = {},
                                                 StartInspection startInspection = {});
  PlayerWorkspace(Passkey, bool review, platform::UserDefaults defaults, std::uint16_t desktopPort, Scanner scanner);
  PlayerWorkspace(const PlayerWorkspace&) = delete;
  PlayerWorkspace& operator=(const PlayerWorkspace&) = delete;

  // The player's defaults suite of the mode, in `folder`.
  static platform::UserDefaults suite(bool review,
                                      const std::filesystem::path& folder = platform::UserDefaults::defaultFolder());
  // Review mode's three sample computers.
  static std::vector<PlayerComputer> reviewComputers();
  static Scanner localScanner();

 private:
  template <class T>
  static std::shared_ptr<const T> initial(T value) {
    return std::make_shared<const T>(std::move(value));
  }

  platform::Published<std::vector<PlayerComputer>> computers_{initial(std::vector<PlayerComputer>{})};
  platform::Published<std::string> selected_{initial(std::string())};
  platform::Published<ReviewSessionState> state_{initial(ReviewSessionState{})};
  platform::Published<std::map<std::string, std::string>> results_{initial(std::map<std::string, std::string>{})};
  platform::Published<PlayerPreferences> preferences_{initial(PlayerPreferences{})};
  platform::Published<PlayerPreferences> draft_{initial(PlayerPreferences{})};
  platform::Published<bool> searching_{initial(false)};
  platform::Published<SettingsCategory> settingsCategory_{initial(SettingsCategory::general)};
  platform::Published<bool> quitting_{initial(false)};
  platform::Published<std::uint64_t> changes_{initial(std::uint64_t{0})};

 public:
  // Stored fields, in order.
  const platform::Published<std::vector<PlayerComputer>>& computers = computers_;
  const platform::Published<std::string>& selected = selected_;  // "" when none
  const platform::Published<ReviewSessionState>& state = state_;
  // The latest status or result text per computer id.
  const platform::Published<std::map<std::string, std::string>>& results = results_;
  const platform::Published<PlayerPreferences>& preferences = preferences_;  // saved
  const platform::Published<PlayerPreferences>& draft = draft_;              // edited in settings
  const platform::Published<bool>& searching = searching_;
  const platform::Published<SettingsCategory>& settingsCategory = settingsCategory_;
  // Open windows by key; the window layer may replace the table.
  std::shared_ptr<PlayerWindows> windows = std::make_shared<PlayerWindows>();
  std::set<std::string> mayClose;  // keys that may close without asking
  std::shared_ptr<void> keyboardMonitor;  // present once started
  std::optional<Task<>> discoveryTask;
  std::optional<Task<>> receiverStartup;
  std::map<std::string, std::shared_ptr<PlayerPeerConnection>> peers;
  // First local stream requests waiting for the user: the input mask, or
  // nothing when declined.
  std::map<std::string, platform::OneShot<std::optional<int>>> localDrafts;
  // Auto-join choice per internet pairing (internetJoinKey); missing: join.
  std::map<std::string, bool> internetAutoJoin;
  const std::shared_ptr<DesktopSessions> desktop;
  std::function<void()> openMain;
  std::function<void()> openSharedSettings;
  std::function<void()> appearanceChanged;
  std::function<void(const core::ZYLDiscoverySnapshot&)> discovered;
  const platform::Published<bool>& quitting = quitting_;
  platform::UserDefaults defaults;  // the player's suite
  const Scanner scanner;
  const bool isReview;

  // Whether the device's codec inspection runs now (the process's one
  // unless replaced); the receiver start-up waits for it.
  std::function<bool()> inspectionChecking;
  // Review mode's capture run into the named folder; in review mode the
  // workspace's own (captureReview) unless replaced.
  std::function<void(const std::string& folder)> captureRun;

  // Moves on every change of a published field, and on changes of fields
  // that are not published (the auto-join choices).
  const platform::Published<std::uint64_t>& changes = changes_;
  // `observer` runs on the main queue on the turn after a burst of changes.
  [[nodiscard]] platform::Published<std::uint64_t>::Subscription observeChanges(std::function<void()> observer);

  // The key under which an internet device's auto-join choice is stored:
  // "<pairing id>:<fingerprint>:<native id>" of the first live pairing that
  // this device requested for it; none without one.
  static std::optional<std::string> internetJoinKey(const InternetDevice& device, const InternetClient& internet);
  static std::optional<std::string> internetJoinKey(const PlayerComputer& computer, const InternetClient& internet);

  // The role's lifetime (workspace_start.cpp). start() once at launch: the
  // saved preferences ("--dark", then "--light" on the command line set the
  // draft's appearance), the key monitor and, outside review, the
  // receiver start-up and the first scan; a second call does nothing.
  // shutdown() stops all of it and the desktop sessions; safe to repeat.
  void start();
  void shutdown();
  // Set by the shell while the application quits.
  void setQuitting(bool value);
  static constexpr std::string_view kReceiverStartupKey = "receiver-startup";

  // The computers (workspace_computers.cpp).
  // The computer a running session was started with, else the catalog's,
  // else a placeholder that is not added.
  PlayerComputer computer(const std::string& id) const;
  // A typed-in computer, selected and saved; its id. An empty name shows the
  // address.
  std::string addComputer(const std::string& name, const std::string& address,
                          std::optional<std::string> platform = std::nullopt);
  // False, changing nothing, with the computer's session window open, an
  // empty name or an unknown id.
  bool editComputerMetadata(const std::string& id, const std::string& name, const std::string& platform);
  // Nothing while the computer's session window is open.
  void removeComputer(const std::string& id);
  // The row's identity and main buttons choose the selected computer.
  void select(const std::string& id);
  // Writes the catalog but review entries (nothing in review mode).
  void persistComputers();
  // The peer connections whose attempt runs now.
  std::map<std::string, std::shared_ptr<PlayerPeerConnection>> busyPreflights() const;
  // One discovery scan unless one runs; folds it into the catalog.
  void search();

  // Requests (workspace_requests.cpp).
  // Asks for a session with a catalog computer: selects it, forgets its
  // result and request()s it; nothing while quitting or for an unknown id.
  void showRequest(const std::string& id);
  // In review the session window at once. Otherwise the computer's peer
  // connection runs with the streaming preferences of now (a first stream
  // asks the user through reviewFirstLocal()), and the target of an
  // accepted host becomes a desktop session request. Failures and refusals
  // arrive as `results` texts only.
  void request(const std::string& id);
  // The computer's connection, made on first use and kept in `peers`; its
  // status texts go to `results`, a pairing to the catalog entry's
  // verified device id. None in review mode, which makes no connections.
  std::shared_ptr<PlayerPeerConnection> peerConnection(const std::string& id);
  // The connection of the first catalog entry at exactly `address`, the
  // address added (and selected) as a computer when unknown; none in
  // review mode, where the computer is still added.
  std::shared_ptr<PlayerPeerConnection> localPairPeer(const std::string& address);
  // The first-stream question of a computer in its "local-first:" window:
  // the inputs the user allows, or none (declined, the window closed, the
  // caller cancelled, quitting, or a question already pending for the id,
  // which stays). The question never outlives the task.
  Task<std::optional<int>> reviewFirstLocal(const std::string& id, const std::string& key,
                                            const std::string& profile);
  // Ends the computer's pending question with `mask` and closes its
  // window; nothing when none is pending.
  void finishFirstLocal(const std::string& id, std::optional<int> mask);
  // The selected computer's session window when it has a session, else a
  // request when it is online, else nothing.
  void openSelectedSession();
  static constexpr std::string_view kLocalFirstKeyPrefix = "local-first:";
  // The input masks a first stream offers and starts with: mouse,
  // keyboard and game controller (none for an Android host), the
  // controller left out while none is connected.
  struct FirstStreamInputs {
    int available = 0;
    int preselected = 0;
    friend bool operator==(const FirstStreamInputs&, const FirstStreamInputs&) = default;
  };
  static FirstStreamInputs firstStreamInputs(const std::string& platform, bool gamepadConnected);
  // The controllers the first-stream question looks at (main queue); the
  // process's SDL system unless set.
  std::shared_ptr<platform::gamepad::GamepadSystem> gamepads;
  // Forgets the computer's result, then requestWindowClosed().
  void cancelRequest(const std::string& id);
  // Drops the computer's peer connection and, unless its session window is
  // open (or in review mode), its pending desktop request.
  void requestWindowClosed(const std::string& id);

  // The draft's appearance to the application, or the shell's hook when set
  // (workspace_preferences.cpp).
  void applyAppearance();
  // Preferences (workspace_preferences.cpp).
  struct StreamingIssue {
    bool blocking = false;  // a blocking issue stops the save
    std::string text;       // in the interface language; lines joined by "\n"
    friend bool operator==(const StreamingIssue&, const StreamingIssue&) = default;
  };
  // What is wrong with the draft's streaming preferences, or none. Reads
  // the stored codec inventory (detectDecoders) and never probes.
  std::optional<StreamingIssue> streamingPreferenceIssue() const;
  // Saves the draft unless it has a blocking issue; a write that does not
  // reach the disk puts the stored value back. Whether it was saved.
  bool savePreferences();
  // Replaces the draft (the settings views edit it so).
  void setDraft(PlayerPreferences value);
  // The settings screen's category (workspace_settings.cpp); the same one
  // announces nothing.
  void setSettingsCategory(SettingsCategory category);
  // Asks "Reset kategori <title>?" as a sheet on the "settings" window
  // (nothing while it has a sheet) or as a modal alert without one; on the
  // second button the current category's defaults go into the draft, one
  // change per field, and the appearance is applied again.
  void resetSettingsCategory();
  // The stored decode capabilities for a profile, never forced (the
  // process's codec inspection unless replaced).
  std::function<host::RuntimeCodecMatrix(const host::RuntimeCodecProfile&)> detectDecoders;

  // Auto-join (workspace_auto_join.cpp).
  struct AutoJoin {
    bool enabled;  // whether the choice can be changed now
    bool value;
    friend bool operator==(const AutoJoin&, const AutoJoin&) = default;
  };
  // Whether an internet device may be joined without asking: it has a join
  // key, the client is fresh, and the stored choice (join when none) says so.
  bool internetAutoJoinAllowed(const InternetDevice& device, const InternetClient& internet) const;
  // A computer row's choice. Never reads a file: local computers answer
  // from the records of the local store read last (refreshLocalRecords()).
  AutoJoin autoJoin(const PlayerComputer& computer, const InternetClient& internet) const;
  // Changes a computer's choice. Fails with ZYLSmartError "pairing_required"
  // when there is nothing to change it on, std::system_error EIO when the
  // internet choices cannot be saved (both copies put back), and with the
  // local store's errors as they come.
  Task<> setAutoJoin(PlayerComputer computer, bool value, std::shared_ptr<InternetClient> internet);
  // Reads the local store's records off the main queue into the copy that
  // autoJoin() answers from; runs when the local access changes.
  Task<> refreshLocalRecords();

  // Session state and input capture (workspace_sessions.cpp).
  // The computer's session, else the values of a fresh one (not stored).
  ReviewSession session(const std::string& id) const;
  // "Belum ada sesi", "Dijeda", or the gate's text.
  std::string sessionStatus(const std::string& id) const;
  // Changes the computer's session (nothing while quitting), keeps the
  // capture rule, and outside review makes the host follow: input released
  // when the change ended the capture, a capture asked for when it began
  // one (the flag itself comes back through the features report).
  void edit(const std::string& id, const std::function<void(ReviewSession&)>& change);
  // Every session's paused flag to its host (nothing in review).
  void syncPlayback();
  // The extensions of the computer's desktop session, if any.
  std::shared_ptr<DesktopExtensions> features(const std::string& id) const;
  struct SourceSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const SourceSize&, const SourceSize&) = default;
  };
  // The host's source size; 0 for what is missing or not an integer.
  SourceSize sourceSize(const std::string& id) const;

  // What the desktop sessions' handlers reach (session_handlers.cpp); each
  // handler holds the workspace weakly and does nothing once it is gone.
  // The saved preferences' streaming part (not the draft's).
  PlayerStreamingPreferences localPreferences() const;
  void smartPreflightFailed(const std::string& text, std::function<void()> retry);
  void sessionChanged(const std::string& id, const std::string& text);
  void sessionReady(const std::string& id, const std::string& source);
  void sessionFeaturesChanged(const std::string& id, std::shared_ptr<SessionFeatures> features);
  void sessionEnded(const std::string& id, const std::string& word);
  // The native review sets the session windows' state as its script says.
  void setState(ReviewSessionState value) { set(state_, std::move(value)); }
  // Tests that stand in for the session windows set what they show.
  void setStateForTest(ReviewSessionState value) { set(state_, std::move(value)); }

  // Windows (workspace_windows.cpp). Each key names one window for its
  // life; opening an open key focuses that window.
  static constexpr std::string_view kSessionKeyPrefix = "session:";
  static std::string sessionKey(const std::string& id) { return std::string(kSessionKeyPrefix) + id; }
  void open(const std::string& key, const std::string& title, WindowSize size, WindowSize minimum,
            WindowContent content);
  // The shell's own windows when it set openMain / openSharedSettings.
  void showManager();
  void showSettings();
  // The computer's session window; nothing outside review without a session.
  void openSession(const std::string& id);
  // Forgets the computer's session and closes all its windows, unasked.
  void closeSession(const std::string& id);
  // The computer's result text, or none to forget it (the shell's trusted
  // devices window reports a failed open here too).
  void setResult(const std::string& id, std::optional<std::string> text);
  // Asks, then stops the computer's desktop session.
  void confirmStop(const std::string& id);
  void fullscreen(const std::string& id);
  // The menu of the sessions to switch to, on the session window.
  void showSwitcher(const std::string& id);
  void switchSession(const std::string& id);
  // Releases the session's input and opens the tool's window.
  void showTool(PlayerTool tool, const std::string& hostID);
  // Resumes a paused session as the foreground one, else pauses it; then
  // the host follows.
  void togglePause(const std::string& id);
  // A two-button question, "Batal" and `action`, as a sheet on `window`
  // (dropped while that window has a sheet) or on the application;
  // `completion` runs only for `action`.
  void confirm(const std::string& title, const std::string& message, const std::string& action,
               std::optional<std::string> window, std::function<void()> completion);
  // Asked before the settings window closes; unset, it closes. By default
  // the question over unsaved changes (workspace_preferences.cpp).
  std::function<bool()> settingsMayClose;

  // The window delegate (workspace_window_delegate.cpp).
  bool windowShouldClose(const std::string& key) override;
  void windowWillClose(const std::string& key) override;
  void windowDidBecomeKey(const std::string& key) override;
  void windowDidResignKey(const std::string& key) override;
  void windowDidMiniaturize(const std::string& key) override;

  // The key-down monitor's handler: whether a session shortcut took the
  // event (workspace_shortcuts.cpp).
  bool sessionShortcut(const PlayerKeyEvent& event);

  // The quit (workspace_quit.cpp). What the player runs that a quit must
  // end, built fresh on every call: in review its session windows by
  // computer id, otherwise its busy preflights without a session context,
  // then its session contexts. Each stop step holds the workspace weakly
  // and answers false once it is gone.
  std::vector<QuitActivity> quitActivities();
  // Closes (true) or reopens (false) the role to new work while a quit
  // runs: the quitting flags and local requests both ways; with true also
  // every busy preflight cancelled, every session paused with its input
  // released, and every context deaf to host callbacks.
  void fenceForQuit(bool fence);
  static constexpr std::string_view kReviewActivityPrefix = "review-player:";
  static constexpr std::string_view kPreflightActivityPrefix = "preflight:";
  static constexpr std::string_view kSessionActivityPrefix = "player:";
  // A session context's activity id from its fields as they are now.
  static std::string sessionActivityID(const DesktopSessions::Context& context);

 private:
  // Publishes `value` into `field` and moves `changes`.
  template <class T>
  void set(platform::Published<T>& field, T value) {
    field.publish(std::make_shared<const T>(std::move(value)));
    announceChange();
  }

  void announceChange() { changes_.publish(std::make_shared<const std::uint64_t>(*changes_.current() + 1)); }

  void installHandlers();
  // The settings window's close question and review mode's capture run as
  // the defaults of settingsMayClose and captureRun.
  void installSettingsGuard();
  void installCaptureRun();
  bool settingsCloseAllowed();
  void settingsCloseChosen(std::size_t button);
  // Review mode's capture run into `folder` (workspace_review_capture.cpp).
  void captureReview(const std::string& folder);
  static Task<> captureReviewTask(std::weak_ptr<PlayerWorkspace> weak, std::filesystem::path folder);
  // One change of the computer's session through the capture rule.
  void updateSession(const std::string& id, const std::function<void(ReviewSession&)>& change);
  static Task<> captureTask(std::weak_ptr<PlayerWorkspace> weak, std::string id,
                            std::shared_ptr<DesktopExtensions> extensions);
  // The session window's input handed back (resign key, minimised).
  void sessionWindowLeft(const std::string& key);
  void loadComputers();
  void loadAutoJoin();
  void loadPreferences();
  static Task<> receiverStartupTask(std::weak_ptr<PlayerWorkspace> weak);
  static Task<> discoveryTaskBody(std::weak_ptr<PlayerWorkspace> weak);
  void discoveryFound(const core::ZYLDiscoverySnapshot& snapshot);
  void discoveryFailed(std::exception_ptr error);
  void selectPresentOrFirst();
  bool sessionOpen(const std::string& id) const;
  static Task<std::optional<int>> firstLocalTask(std::weak_ptr<PlayerWorkspace> weak, std::string id,
                                                 std::string key, std::string profile);
  void openFirstLocal(const std::string& id, const std::string& key, const std::string& profile);
  void pairedWith(const std::string& id, const std::string& deviceID);
  // Removes the computer's peer connection and cancels it.
  void dropPeer(const std::string& id);
  void storeInternetAutoJoin(const std::string& key, bool value);
  static Task<> setAutoJoinTask(std::weak_ptr<PlayerWorkspace> weak, PlayerComputer computer, bool value,
                                std::shared_ptr<InternetClient> internet);
  static Task<> refreshLocalRecordsTask(std::weak_ptr<PlayerWorkspace> weak, std::uint64_t generation);

  // The local store's records as last read for the local access they came
  // from; no records after a read error.
  struct LocalRecords {
    std::shared_ptr<host::ZYLLocalAccess> access;
    std::optional<std::vector<host::ZYLLocalRecord>> records;
  };
  LocalRecords localRecords_;
  std::uint64_t localGeneration_ = 0;  // the latest refresh; older ones drop their reads
  std::optional<Task<>> localRefresh_;
  std::map<std::string, Task<>> captures_;  // the latest capture asked per computer
  std::optional<Task<>> reviewCapture_;     // the capture run, once started
  // A preflight's serial per peer connection object, never given twice;
  // an entry goes with its object (owner order keeps the block alive until then).
  std::map<std::weak_ptr<PlayerPeerConnection>, std::uint64_t, std::owner_less<>> preflightSerials_;
  std::uint64_t nextPreflightSerial_ = 0;
  QuitActivity reviewActivity(const std::string& id);
  QuitActivity preflightActivity(const std::string& id, const std::shared_ptr<PlayerPeerConnection>& peer);
  QuitActivity sessionActivity(const DesktopSessions::Record& record);
  static Task<> awaitSessionEnd(Task<> task, DesktopSessions::Record record, QuitActivity::Done done);
};

}  // namespace zyl::player
