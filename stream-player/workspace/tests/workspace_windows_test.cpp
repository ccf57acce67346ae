// The workspace's windows through the recording port: the window table,
// one window per key, the stop question, the confirmation sheet, the
// switcher, the shortcut table and the window delegate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/workspace/tests/support/session_fixture.hpp"

namespace zyl::player {
namespace {

// The expected text is Indonesian, so it matches only with the language chosen in `SetUp`.
const std::string kStopDetail = "Koneksi dan izin sesi berakhir. Menghubungkan kembali memerlukan permintaan baru.";

// Builds an event that meets every condition for a session shortcut: active application, Shift,
// Control and Option held, and Command left alone. Tests for refused events start from it and
// change one field.
PlayerKeyEvent shortcut(const std::string& window, const std::string& key) {
  PlayerKeyEvent event;
  event.applicationActive = true;
  event.keyWindow = window;
  event.characters = key;
  event.shift = event.control = event.option = true;
  return event;
}

class WorkspaceWindows : public test::SessionFixture {
 protected:
  // Titles, messages and button labels are compared word for word below, so the language is fixed
  // before each test and not taken from the machine.
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }

  // Counts exact matches in the recorder's call list, such as "open session:" or "focus session:"
  // followed by the id.
  std::size_t count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(windows->calls.begin(), windows->calls.end(), call));
  }
};

TEST_F(WorkspaceWindows, TheWindowTable) {
  auto workspace = player();
  const std::string id = computer(*workspace, "LAB");
  workspace->showManager();
  workspace->showSettings();
  workspace->sessionReady(id, "Layar");
  workspace->showTool(PlayerTool::diagnostics, id);

  using Kind = WindowContent::Kind;
  // The rows follow the order of the calls above, because the loop pairs them with the opened
  // windows by index. Moving a call means moving its row as well.
  const struct {
    std::string key;
    std::string title;
    WindowSize size;
    WindowSize minimum;
    WindowContent content;
  } expected[] = {
      {"manager", "ZYL Stream Player", {1040, 760}, {760, 560}, {Kind::manager, "", {}}},
      {"settings", "Player Settings", {1040, 720}, {760, 560}, {Kind::settings, "", {}}},
      {"session:" + id, "LAB — ZYL Stream Session", {1280, 760}, {640, 360}, {Kind::session, id, {}}},
      {"tool:Diagnostik/Laporan:" + id, "Diagnostik/Laporan — LAB", {860, 640}, {640, 480},
       {Kind::tool, id, PlayerTool::diagnostics}},
  };
  // This has to be an assertion that ends the test, since the loop below indexes `opened` by the
  // number of expected rows.
  ASSERT_EQ(windows->opened.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& request = windows->opened[i];
    SCOPED_TRACE(request.key);
    EXPECT_EQ(request.key, expected[i].key);
    EXPECT_EQ(request.title, expected[i].title);
    EXPECT_EQ(request.size, expected[i].size);
    EXPECT_EQ(request.minimum, expected[i].minimum);
    EXPECT_EQ(request.content, expected[i].content);
    // The saved frame is named after the key, so the manager's is "player.manager" and each
    // session has a frame of its own.
    EXPECT_EQ(request.autosaveName, "player." + request.key);
    // Index 2 is the session row, the one window of the four that may go full screen.
    EXPECT_EQ(request.fullScreenAllowed, i == 2);
  }

  // Review mode saves no frames; the shell's own windows replace these.
  auto review = player(true);
  // The second workspace records into the same window port, so the total grows from four to five.
  review->openSession("review-lab");
  ASSERT_EQ(windows->opened.size(), std::size(expected) + 1);
  EXPECT_EQ(windows->opened.back().autosaveName, std::nullopt);
  EXPECT_EQ(*review->selected.current(), "review-lab");
  EXPECT_TRUE(review->session("review-lab").inputGranted);
  int shellWindows = 0;
  // Once these hooks are set, they are called in place of opening a window: the counter reaches
  // two and the number of opened windows stays the same.
  review->openMain = [&] { ++shellWindows; };
  review->openSharedSettings = [&] { ++shellWindows; };
  review->showManager();
  review->showSettings();
  EXPECT_EQ(shellWindows, 2);
  EXPECT_EQ(windows->opened.size(), std::size(expected) + 1);
}

TEST_F(WorkspaceWindows, OneWindowPerKeyAndOnlyForASession) {
  auto workspace = player();
  const std::string id = computer(*workspace, "LAB");
  workspace->openSession(id);
  EXPECT_TRUE(windows->opened.empty()) << "no session state yet";
  // `sessionReady` creates the session state and opens the window. The `openSession` after it
  // finds that window and only brings it forward, which gives one open and one focus.
  workspace->sessionReady(id, "Layar");
  workspace->openSession(id);
  EXPECT_EQ(count("open session:" + id), 1u);
  EXPECT_EQ(count("focus session:" + id), 1u);
}

// Each row builds a workspace with one computer, brings it into the named condition, asks to stop
// and answers yes. What counts is the state at the time of the answer, which may differ from the
// state when the question was put.
TEST_F(WorkspaceWindows, ConfirmStopTable) {
  // `closed` means that the window and the session state are gone. `stopRequested` means that the
  // context is marked as stopping while the window stays open.
  enum class Then { nothing, closed, stopRequested };
  const struct {
    const char* name;
    // The defaults describe a running session for which the question is shown, so a row names only
    // what differs.
    bool session = true;
    bool sheet = false;
    bool replace = false;   // another context for the id while asking
    bool unconfirmed = false;
    bool gone = false;      // no context left when asked
    bool ended = false;     // the host ended it while asking
    bool silent = false;    // the host had stopped answering
    bool asks = true;
    Then then = Then::nothing;
    // Kept apart from `then` because one row has both: for a host that no longer answers, the
    // context is marked as stopping and the window closes at once.
    bool stops = false;
  } cases[] = {
      {.name = "no session", .session = false, .asks = false},
      {.name = "a sheet attached", .sheet = true, .asks = false},
      {.name = "context replaced meanwhile", .replace = true},
      {.name = "never confirmed by the host", .unconfirmed = true, .then = Then::closed},
      {.name = "running", .then = Then::stopRequested, .stops = true},
      {.name = "context gone before asking", .gone = true, .then = Then::closed},
      {.name = "ended by the host while asking", .ended = true, .then = Then::closed},
      {.name = "the host no longer answers", .silent = true, .then = Then::closed, .stops = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    windows = std::make_shared<RecordingPlayerWindows>();
    auto workspace = player();
    const std::string id = computer(*workspace, "LAB");
    const std::string key = "session:" + id;
    // The pointer keeps this context readable after the desktop has shut down or a new request has
    // replaced it; the checks at the end look at this very object.
    auto record = workspace->desktop->context(id);
    record->sessionID = std::string(32, '4');
    if (c.session) workspace->sessionReady(id, "Layar");
    // An unrelated question already occupies the session window, so the stop question must not
    // appear.
    if (c.sheet) workspace->confirm("Lain", "Lain", "OK", key, [] {});
    if (c.gone) workspace->desktop->shutdown();
    // Counted after the setup, so the unrelated sheet is included. In that row the total is 1
    // before and must still be 1 after.
    const std::size_t before = windows->alerts.size();

    workspace->confirmStop(id);
    ASSERT_EQ(windows->alerts.size(), before + (c.asks ? 1 : 0));
    if (!c.asks) continue;
    const auto& alert = windows->alerts.back();
    EXPECT_EQ(alert.key, key);
    EXPECT_EQ(alert.message, "Stop sesi LAB?");
    EXPECT_EQ(alert.detail, kStopDetail);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Batal", "Stop sesi"}));
    // Closing the session window leads to the same question, so the close is refused while the
    // question is pending.
    EXPECT_FALSE(workspace->windowShouldClose(key));
    EXPECT_EQ(windows->alerts.size(), before + 1) << "a second question while one shows is dropped";

    // These changes happen between question and answer; `gone` was applied earlier, before the
    // question.
    if (c.replace) request(*workspace, id);
    if (c.ended) workspace->desktop->shutdown();
    if (c.silent) record->hostSilent = true;
    if (c.unconfirmed) {
      record->closing = true;
      record->terminalStatus = "unknown";
    }
    // Buttons count from zero in the order checked above: 0 is "Batal", 1 is "Stop sesi".
    windows->answer(1);

    const bool closed = !workspace->windows->isOpen(key);
    EXPECT_EQ(closed, c.then == Then::closed);
    EXPECT_EQ(workspace->state.current()->sessions.contains(id), c.then != Then::closed);
    EXPECT_EQ(record->stopping, c.stops);
    // The answer belongs to the context it was asked about. The new context with the same id must
    // not be stopped by it.
    if (c.replace) {
      EXPECT_FALSE(workspace->desktop->context(id)->stopping);
    }
  }
}

TEST_F(WorkspaceWindows, ConfirmationRunsOnlyForTheAction) {
  auto workspace = player();
  int confirmed = 0;
  workspace->confirm("Hapus?", "Tidak bisa dibatalkan.", "Hapus", std::nullopt, [&] { ++confirmed; });
  ASSERT_EQ(windows->alerts.size(), 1u);
  EXPECT_EQ(windows->alerts[0].key, "") << "no window: modal";
  EXPECT_EQ(windows->alerts[0].buttons, (std::vector<std::string>{"Batal", "Hapus"}));
  // Index 0 is the cancel button and must not run the action. The recorder then answers the same
  // alert with 1, which runs it once.
  windows->answer(0);
  EXPECT_EQ(confirmed, 0);
  windows->answer(1);
  EXPECT_EQ(confirmed, 1);

  workspace->showManager();
  workspace->confirm("Hapus?", "", "Hapus", "manager", [&] { ++confirmed; });
  workspace->confirm("Lagi?", "", "Ya", "manager", [&] { confirmed += 10; });
  ASSERT_EQ(windows->alerts.size(), 2u) << "the second question on the same window is dropped";
  EXPECT_EQ(windows->alerts[1].key, "manager");
}

TEST_F(WorkspaceWindows, TheSwitcherListsCatalogSessionsInOrderAndSwitches) {
  auto workspace = player();
  const std::string lab = computer(*workspace, "LAB");
  // This computer has no session and sits between the two others in the catalog, so the menu has
  // to leave it out and still keep their order.
  workspace->addComputer("NO-SESSION", "192.0.2.50");
  const std::string studio = computer(*workspace, "STUDIO");
  workspace->sessionReady(lab, "Layar");
  // STUDIO becomes ready last and takes the foreground, which pauses LAB. That is why LAB is
  // listed as "Dijeda" below.
  workspace->sessionReady(studio, "Layar");
  workspace->desktop->changed(studio, "Koneksi terputus");

  workspace->showSwitcher("nobody");
  EXPECT_TRUE(windows->menus.empty()) << "no window";
  workspace->showSwitcher(studio);
  ASSERT_EQ(windows->menus.size(), 1u);
  const auto& menu = windows->menus[0];
  EXPECT_EQ(menu.key, "session:" + studio);
  EXPECT_EQ(menu.title, "Berpindah komputer");
  // Each item pairs a label made of name and status with the computer's id; the id is what
  // `chosen` receives.
  EXPECT_EQ(menu.items, (std::vector<PlayerWindows::MenuItem>{{"LAB · Dijeda", lab},
                                                               {"STUDIO · Koneksi terputus", studio}}));
  // Choosing LAB makes it the foreground session, pauses STUDIO and focuses the window that is
  // already open.
  menu.chosen(lab);
  EXPECT_EQ(workspace->state.current()->foreground, lab);
  EXPECT_TRUE(workspace->session(studio).paused);
  EXPECT_EQ(count("focus session:" + lab), 1u);
}

TEST_F(WorkspaceWindows, ShortcutTable) {
  auto workspace = player();
  const std::string lab = computer(*workspace, "LAB");
  const std::string studio = computer(*workspace, "STUDIO");
  workspace->sessionReady(lab, "Layar");
  workspace->sessionReady(studio, "Layar");
  const std::string labKey = "session:" + lab;
  // LAB is paused because STUDIO became ready after it. The refused events below would resume LAB
  // if one of them were taken.
  ASSERT_TRUE(workspace->session(lab).paused);

  // Passed on: not active, Command held, a modifier missing, another
  // window, a window that is not open, a letter without an action.
  PlayerKeyEvent inactive = shortcut(labKey, "p");
  inactive.applicationActive = false;
  PlayerKeyEvent command = shortcut(labKey, "p");
  command.command = true;
  PlayerKeyEvent noShift = shortcut(labKey, "p");
  noShift.shift = false;
  // Each event breaks one condition of a working shortcut, so a failure points to the condition
  // that is no longer checked.
  for (const auto& event : {inactive, command, noShift, shortcut("manager", "p"), shortcut("session:gone", "p"),
                            shortcut(labKey, "z")}) {
    EXPECT_FALSE(workspace->sessionShortcut(event)) << event.keyWindow << " " << event.characters;
  }
  EXPECT_TRUE(workspace->session(lab).paused);

  // "P" on the paused session resumes it and pauses the foreground one.
  EXPECT_TRUE(workspace->sessionShortcut(shortcut(labKey, "P")));
  EXPECT_FALSE(workspace->session(lab).paused);
  EXPECT_TRUE(workspace->session(studio).paused);
  // The paused flag lives in the view state and in the desktop context, and a shortcut has to
  // change both together.
  EXPECT_FALSE(workspace->desktop->context(lab)->paused);
  EXPECT_TRUE(workspace->desktop->context(studio)->paused);
  // Again: pauses it.
  EXPECT_TRUE(workspace->sessionShortcut(shortcut(labKey, "p")));
  EXPECT_TRUE(workspace->session(lab).paused);
  EXPECT_TRUE(workspace->desktop->context(lab)->paused);

  // The published state is copied, changed and put back as a whole, since no shortcut here turns
  // compact mode on.
  ReviewSessionState state = *workspace->state.current();
  state.sessions[lab].compact = true;
  workspace->setStateForTest(state);
  // The remaining letters have one effect each: "q" leaves compact mode, "f" asks for full screen,
  // "l" shows the switcher menu and "x" puts the stop question.
  EXPECT_TRUE(workspace->sessionShortcut(shortcut(labKey, "q")));
  EXPECT_FALSE(workspace->session(lab).compact);
  EXPECT_TRUE(workspace->sessionShortcut(shortcut(labKey, "f")));
  EXPECT_EQ(count("fullscreen " + labKey), 1u);
  EXPECT_TRUE(workspace->sessionShortcut(shortcut(labKey, "l")));
  EXPECT_EQ(windows->menus.size(), 1u);
  EXPECT_TRUE(workspace->sessionShortcut(shortcut(labKey, "x")));
  ASSERT_EQ(windows->alerts.size(), 1u);
  EXPECT_EQ(windows->alerts[0].message, "Stop sesi LAB?");
}

TEST_F(WorkspaceWindows, TheWindowDelegate) {
  auto workspace = player();
  const std::string lab = computer(*workspace, "LAB");
  const std::string studio = computer(*workspace, "STUDIO");
  const auto labInput = captured(*workspace, lab);
  workspace->sessionReady(studio, "Layar");
  // STUDIO took the foreground when it became ready, so LAB is opened again to get it back before
  // the delegate calls.
  workspace->openSession(lab);
  ASSERT_EQ(workspace->state.current()->foreground, lab);

  EXPECT_TRUE(workspace->windowShouldClose(""));
  // An entry in `mayClose` is a permit for a single close: the next check uses it up and asks no
  // question.
  workspace->mayClose.insert("session:" + lab);
  EXPECT_TRUE(workspace->windowShouldClose("session:" + lab)) << "allowed once";
  EXPECT_FALSE(workspace->mayClose.contains("session:" + lab));
  EXPECT_TRUE(windows->alerts.empty());
  EXPECT_TRUE(workspace->windowShouldClose("settings"));
  // Without this hook the settings window may close; with it, the hook's answer decides.
  workspace->settingsMayClose = [] { return false; };
  EXPECT_FALSE(workspace->windowShouldClose("settings"));
  EXPECT_TRUE(workspace->windowShouldClose("manager"));

  // A closing tool window raises its session window.
  workspace->showTool(PlayerTool::devices, studio);
  // Clearing the list leaves just the calls caused by the close, in their order: first the tool
  // window closes, then its session window is focused.
  windows->calls.clear();
  windows->closeWindow("tool:Perangkat sesi:" + studio);
  EXPECT_EQ(windows->calls, (std::vector<std::string>{"close tool:Perangkat sesi:" + studio,
                                                      "focus session:" + studio}));
  // Delegate paths of a key without a session do nothing.
  const ReviewSessionState state = *workspace->state.current();
  // The whole state is compared afterwards, so no foreground change and no entry for the unknown
  // id may slip in.
  workspace->windowDidBecomeKey("session:gone");
  workspace->windowDidResignKey("session:gone");
  EXPECT_EQ(*workspace->state.current(), state);

  // Key status: the other session loses its capture; leaving releases input.
  workspace->openSession(lab);
  ReviewSessionState held = *workspace->state.current();
  held.sessions[lab].inputCaptured = true;
  workspace->setStateForTest(held);
  // A session window that becomes key takes the foreground and ends the capture of the other
  // session, so two sessions do not hold the input at once.
  workspace->windowDidBecomeKey("session:" + studio);
  EXPECT_FALSE(workspace->session(lab).inputCaptured);
  EXPECT_EQ(workspace->state.current()->foreground, studio);

  workspace->windowDidBecomeKey("session:" + lab);
  workspace->edit(lab, [](ReviewSession& session) { session.inputCaptured = true; });
  // The edit only asks for the capture. The input object follows later, so the test waits for it
  // before minimising.
  runUntil([&] { return labInput->isCaptured(); });
  workspace->windowDidMiniaturize("session:" + lab);
  EXPECT_FALSE(labInput->isCaptured()) << "a minimised window gives the input back";
  ASSERT_TRUE(labInput->transition.has_value());
}

}  // namespace
}  // namespace zyl::player
