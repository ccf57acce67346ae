// The workspace's windows on Qt under an Xvfb of the program's own: one
// top-level window per key, frames kept on the screen, the stop sheet, the
// tool window handing back to its session, key status and minimising
// moving input capture, the switcher and the key monitor; screenshots of
// each window, the sheet and the menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/gamepad/fake_gamepad.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/local_player_draft.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/streaming_request_view.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

// One limit for every wait in these tests. qWaitFor keeps running the event loop and returns as
// soon as its condition holds, so only a failing run takes this long.
constexpr int kWait = 30000;  // ms: generous for a loaded machine
// A review workspace knows these two ids from the start, as WINDOWS-LAB and MAC-STUDIO, so the
// tests open their sessions without adding a computer first.
const std::string kLab = "review-lab";
const std::string kStudio = "review-studio";

// Ends with a default snapshot, so what the workspace lists never depends on the network the test
// runs in.
PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> noHosts() { co_return core::ZYLDiscoverySnapshot{}; }

// The caller of a first-stream question: the answer, once it came.
platform::MainTask<> keepAnswer(PlayerWorkspace::Task<std::optional<int>> question,
                                std::shared_ptr<std::optional<std::optional<int>>> answer) {
  *answer = co_await question;
}

// Sorted, so a comparison does not depend on the order in which the box lists its buttons.
std::vector<std::string> buttonTexts(const QMessageBox& box) {
  std::vector<std::string> texts;
  for (const auto* button : box.buttons()) texts.push_back(button->text().toStdString());
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Member order matters: `folder` comes first because both environment overrides take paths inside
// it. Members are set up before the constructor body runs, so the XDG variables already point into
// the folder when testApplication() is called.
class QtPlayerWindowsTest : public ::testing::Test {
 protected:
  QtPlayerWindowsTest() { host::test::testApplication(); }
  void SetUp() override {
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
    host::apply(host::HostAppearancePreference::light);
  }
  // The workspaces are shut down while their windows still exist, and only then are the references
  // dropped, the port's last.
  void TearDown() override {
    for (const auto& workspace : made_) workspace->shutdown();
    made_.clear();
    port.reset();
    // Deferred deletes normally wait for an event loop. Asking for them by type runs them now, so
    // no window of this test is left among the top-level widgets that the next one looks through.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The workspace and its windows read the same suite, chosen by `review`. `port` is the same
  // object the workspace drives, which lets a test act on the windows and then look at the
  // workspace, or the other way round.
  std::shared_ptr<PlayerWorkspace> make(bool review) {
    auto workspace = PlayerWorkspace::create(review, defaults(review), 0, noHosts, [] {});
    port = std::make_shared<QtPlayerWindows>(defaults(review));
    workspace->windows = port;
    made_.push_back(workspace);
    return workspace;
  }
  // Each call makes a new object over the same folder, so a test can plant a value before the
  // workspace exists and read back what a window saved.
  platform::UserDefaults defaults(bool review) { return PlayerWorkspace::suite(review, folder.path() / "defaults"); }

  // Null while `key` has no window; the helpers below check for that before using it.
  QWidget* window(const std::string& key) const { return port->widget(key); }
  // Waits until the window of `key` is the active one.
  void waitActive(const std::string& key) {
    QWidget* shown = window(key);
    // A fatal failure in a helper ends only the helper, not the test that called it.
    ASSERT_NE(shown, nullptr) << key;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == shown; }, kWait))
        << key << " never became active";
  }
  // Finds the box by its object name among the window's direct children, so a box nested deeper in
  // the view does not count as the window's sheet.
  QMessageBox* sheetOn(const std::string& key) const {
    QWidget* shown = window(key);
    return shown ? shown->findChild<QMessageBox*>("alert", Qt::FindDirectChildrenOnly) : nullptr;
  }
  // The window's screenshot, checked for its title and its view's text.
  void capture(const std::string& key, const std::string& title, const std::string& name) {
    QWidget* shown = window(key);
    ASSERT_NE(shown, nullptr) << key;
    EXPECT_EQ(shown->objectName().toStdString(), key);
    EXPECT_EQ(shown->windowTitle().toStdString(), title);
    // No contents were given to the port, so the view is a label that repeats the window's title.
    const auto* text = shown->findChild<QLabel*>("placeholder");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), title);
    // Delivers pending layout and polish events first, so the picture shows the finished window.
    QCoreApplication::sendPostedEvents();
    host::test::saveScreenshot(shown->grab().toImage(), name);
  }

  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  std::shared_ptr<QtPlayerWindows> port;
  std::vector<std::shared_ptr<PlayerWorkspace>> made_;
};

TEST_F(QtPlayerWindowsTest, OneWindowPerKeyAndKeyStatusMovesTheCapture) {
  auto workspace = make(true);
  workspace->openSession(kLab);
  waitActive("session:" + kLab);
  workspace->openSession(kStudio);
  waitActive("session:" + kStudio);
  // A QPointer turns null when its widget is destroyed, so the comparison below also fails if the
  // window was replaced instead of raised.
  QPointer<QWidget> lab = window("session:" + kLab);

  workspace->openSession(kLab);
  waitActive("session:" + kLab);
  EXPECT_EQ(window("session:" + kLab), lab.data()) << "the first window, focused";
  // Counts Qt's own top-level widgets by object name, which is the key. A duplicate that the
  // port's table had lost would still be found here.
  int labWindows = 0;
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName().toStdString() == "session:" + kLab) ++labWindows;
  EXPECT_EQ(labWindows, 1);
  EXPECT_EQ(lab->windowTitle().toStdString(), "WINDOWS-LAB — ZYL Stream Session");

  // Capture is set by hand while the lab window is active. Nothing below edits that session again,
  // so only the change of active window can clear the flag.
  workspace->edit(kLab, [](ReviewSession& session) { session.inputCaptured = true; });
  ASSERT_TRUE(workspace->session(kLab).inputCaptured);
  port->focusWindow("session:" + kStudio);
  waitActive("session:" + kStudio);
  EXPECT_FALSE(workspace->session(kLab).inputCaptured) << "the second window became key";
  EXPECT_EQ(workspace->state.current()->foreground, kStudio);
}

TEST_F(QtPlayerWindowsTest, AMinimisedSessionWindowGivesItsInputBack) {
  auto workspace = make(true);
  workspace->openSession(kLab);
  waitActive("session:" + kLab);
  workspace->edit(kLab, [](ReviewSession& session) { session.inputCaptured = true; });
  ASSERT_TRUE(workspace->session(kLab).inputCaptured);
  // Minimises the widget itself instead of asking the port, so the window's own state change has
  // to reach the workspace. That takes a round through the event loop, hence the wait.
  window("session:" + kLab)->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace->session(kLab).inputCaptured; }, kWait));
}

TEST_F(QtPlayerWindowsTest, ASavedFrameLargerThanTheScreenIsClampedAndTheFrameIsSavedOnClose) {
  {
    // This widget is never shown; it only produces a saved geometry in Qt's own format, larger
    // than the screen and starting above and to the left of it. It has to be stored before the
    // manager opens, since the frame is restored then.
    QWidget huge;
    huge.setGeometry(-300, -200, 4000, 3000);
    auto store = defaults(false);
    store.set("player.manager", huge.saveGeometry().toBase64().toStdString());
  }
  auto workspace = make(false);
  workspace->showManager();
  waitActive("manager");
  QWidget* manager = window("manager");
  const QRect available = manager->screen()->availableGeometry();
  // On a 1280 x 720 screen the saved 4000 x 3000 must shrink to at most that size, and the origin
  // of -300, -200 must move onto the available area.
  EXPECT_TRUE(available.contains(manager->geometry()))
      << manager->geometry().x() << "," << manager->geometry().y() << " " << manager->width() << "x"
      << manager->height();

  // 900 x 600 lies above the manager's 760 x 560 minimum and within the screen, so no limit alters
  // it and the saved size can be compared exactly.
  manager->resize(900, 600);
  ASSERT_TRUE(manager->close());
  EXPECT_FALSE(port->isOpen("manager"));
  const auto saved = defaults(false).string("player.manager");
  ASSERT_TRUE(saved.has_value());
  // The saved text is checked by restoring it into a plain widget, as the bytes of a saved
  // geometry are Qt's own affair.
  QWidget restored;
  ASSERT_TRUE(restored.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved))));
  EXPECT_EQ(restored.size(), QSize(900, 600));
}

TEST_F(QtPlayerWindowsTest, ClosingASessionWindowAsksAndKeepsItUntilConfirmed) {
  auto workspace = make(true);
  workspace->start();  // the key monitor
  workspace->openSession(kLab);
  const std::string key = "session:" + kLab;
  waitActive(key);
  // Watches the window past its closing, to tell when the widget itself is destroyed.
  QPointer<QWidget> session = window(key);
  capture(key, "WINDOWS-LAB — ZYL Stream Session", "player-session-window");

  // close() returns false because the window refuses the close event: it stays visible, and the
  // sheet now holds the question.
  EXPECT_FALSE(session->close());
  EXPECT_TRUE(session->isVisible());
  ASSERT_TRUE(port->hasSheet(key));
  QMessageBox* sheet = sheetOn(key);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->text().toStdString(), "Stop sesi WINDOWS-LAB?");
  EXPECT_EQ(sheet->informativeText().toStdString(),
            "Koneksi dan izin sesi berakhir. Menghubungkan kembali memerlukan permintaan baru.");
  EXPECT_EQ(buttonTexts(*sheet), (std::vector<std::string>{"Batal", "Stop sesi"}));
  QCoreApplication::sendPostedEvents();
  host::test::saveScreenshot(sheet->grab().toImage(), "player-stop-sheet");
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, kWait));
  EXPECT_EQ(port->keyWindow(), key) << "the window the active sheet is on";
  // The key monitor was started above and this session is running, so the chord would have
  // something to act on. The unchanged flag shows that the sheet keeps it away.
  QTest::keyClick(sheet, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_FALSE(workspace->session(kLab).paused) << "no shortcut while the sheet is key";

  EXPECT_FALSE(session->close()) << "a second question while the sheet shows is dropped";
  EXPECT_EQ(session->findChildren<QMessageBox*>().size(), 1);
  for (auto* button : sheet->buttons())
    if (button->text() == "Stop sesi") button->click();
  // The table and the session list are updated within the click, so neither check waits. The
  // widget is destroyed later, which is why the last check does.
  EXPECT_FALSE(port->isOpen(key));
  EXPECT_FALSE(workspace->state.current()->sessions.contains(kLab));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.isNull(); }, kWait)) << "the closed window goes";
}

TEST_F(QtPlayerWindowsTest, ClosingAToolWindowRaisesItsSession) {
  auto workspace = make(true);
  workspace->openSession(kLab);
  waitActive("session:" + kLab);
  workspace->showTool(PlayerTool::devices, kLab);
  // A tool's key joins the tool's name and the session's id, so the same tool can be open once for
  // each session.
  const std::string tool = "tool:Perangkat sesi:" + kLab;
  waitActive(tool);
  capture(tool, "Perangkat sesi — WINDOWS-LAB", "player-tool-window");
  EXPECT_EQ(window(tool)->size(), QSize(860, 640));

  // Unlike a session, a tool closes without a question. The test focuses nothing afterwards, so
  // the session window has to come forward as a result of the close.
  ASSERT_TRUE(window(tool)->close());
  waitActive("session:" + kLab);
}

TEST_F(QtPlayerWindowsTest, TheManagerAndSettingsWindows) {
  auto workspace = make(true);
  workspace->showManager();
  waitActive("manager");
  capture("manager", "ZYL Stream Player", "player-manager-window");
  EXPECT_EQ(window("manager")->minimumSize(), QSize(760, 560));
  workspace->showSettings();
  waitActive("settings");
  capture("settings", "Player Settings", "player-settings-window");
  EXPECT_EQ(window("settings")->size(), QSize(1040, 720));
}

TEST_F(QtPlayerWindowsTest, TheSwitcherListsTheSessionsAndSwitches) {
  auto workspace = make(true);
  workspace->openSession(kLab);
  // Opening the second session pauses the first, which is where the two states in the menu's
  // titles below come from.
  workspace->openSession(kStudio);
  waitActive("session:" + kStudio);
  workspace->showSwitcher(kStudio);
  // The menu is a child of the window it was asked for, so it is looked up there and not among the
  // top-level widgets.
  auto* menu = window("session:" + kStudio)->findChild<QMenu*>("switcher");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kWait));
  EXPECT_EQ(menu->title().toStdString(), "Berpindah komputer");
  std::vector<std::string> titles;
  for (const QAction* action : menu->actions()) titles.push_back(action->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"WINDOWS-LAB · Dijeda", "MAC-STUDIO · Berlangsung"}));
  QCoreApplication::sendPostedEvents();
  host::test::saveScreenshot(menu->grab().toImage(), "player-switcher");

  QAction* first = menu->actions().front();
  // Clicks the middle of the first entry as a person would, instead of triggering the action. The
  // workspace's foreground changes within the click; the window becoming active takes longer and
  // is waited for.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(first).center());
  EXPECT_EQ(workspace->state.current()->foreground, kLab);
  waitActive("session:" + kLab);
}

TEST_F(QtPlayerWindowsTest, TheKeyMonitorReadsKeyCodesUnderControl) {
  auto workspace = make(true);
  workspace->start();
  // Studio is opened first so that opening the lab pauses it. The shortcut then has a visible
  // effect: it resumes a session that focus alone left paused.
  workspace->openSession(kStudio);
  workspace->openSession(kLab);
  waitActive("session:" + kLab);
  port->focusWindow("session:" + kStudio);
  waitActive("session:" + kStudio);
  ASSERT_TRUE(workspace->session(kStudio).paused) << "focusing resumes nothing";
  QWidget* studio = window("session:" + kStudio);
  const auto modifiers = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

  QTest::keyClick(studio, Qt::Key_P, modifiers | Qt::MetaModifier);
  EXPECT_TRUE(workspace->session(kStudio).paused) << "with Meta the key passes on";
  // Under Control the text is a control character: the key code decides.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_P, modifiers, QString(QChar(0x10)));
  // P is the 16th letter, so with Control its text is 0x10 and a comparison with "P" would fail.
  // sendEvent delivers before it returns, so the result can be checked at once.
  QApplication::sendEvent(studio, &press);
  EXPECT_FALSE(workspace->session(kStudio).paused);
  EXPECT_EQ(workspace->state.current()->foreground, kStudio);
}

TEST_F(QtPlayerWindowsTest, AWindowItsOwnerDestroysLeavesTheTable) {
  auto workspace = make(true);
  // The test owns this widget and deletes it without closing it, so the entry must go as part of
  // the widget's destruction; no event loop runs before the check.
  auto* shell = new QWidget;
  port->registerWindow("main", std::make_shared<QtPlayerWindow>(shell));
  ASSERT_TRUE(port->isOpen("main"));
  delete shell;
  EXPECT_FALSE(port->isOpen("main"));

  workspace->showTool(PlayerTool::permissions, kLab);
  const std::string tool = "tool:Izin sesi:" + kLab;
  ASSERT_TRUE(port->isOpen(tool));
  // The same for a window the port made itself. With both gone there is no key window left to
  // report.
  delete window(tool);
  EXPECT_FALSE(port->isOpen(tool));
  EXPECT_EQ(port->keyWindow(), std::nullopt);
}

TEST_F(QtPlayerWindowsTest, TheFirstStreamQuestionIsTheDraftAndAnswersThroughIt) {
  auto workspace = make(false);
  // A fake system with no controller added, so the result does not depend on devices plugged into
  // the machine.
  workspace->gamepads = std::make_shared<platform::gamepad::FakeGamepadSystem>();
  const std::string id = workspace->addComputer("Studio", "10.0.0.2", "macOS");
  // The outer optional says whether the question has ended, the inner one is the answer itself.
  // Shared ownership keeps the place alive for the coroutine that writes to it.
  auto answer = std::make_shared<std::optional<std::optional<int>>>();
  const auto caller = keepAnswer(workspace->reviewFirstLocal(id, std::string(64, 'a'), "Auto · 60 FPS · Auto · Auto"),
                                 answer);
  const std::string key = "local-first:" + id;
  // The window need not exist when the call returns, and waitActive fails at once on a missing
  // one, so its appearance is awaited first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window(key) != nullptr; }, kWait));
  waitActive(key);
  QWidget* shown = window(key);
  EXPECT_EQ(shown->windowTitle().toStdString(), host::ZYLHostRoleText::localizedCopy("Streaming request"));
  // The literal is checked as well: a catalog that returned the English key unchanged would pass
  // the comparison above.
  EXPECT_EQ(shown->windowTitle().toStdString(), "Permintaan streaming");
  auto* draft = shown->findChild<LocalPlayerDraft*>();
  ASSERT_NE(draft, nullptr);
  // Mouse and keyboard start on; the controller is offered, off without one.
  EXPECT_EQ(draft->inputs(), 3);
  for (std::size_t index = 0; index < 3; ++index) {
    QCheckBox* toggle = draft->view().checkbox(index);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isVisibleTo(shown)) << index;
    EXPECT_EQ(toggle->isChecked(), index < 2) << index;
  }
  QCoreApplication::sendPostedEvents();
  host::test::saveScreenshot(shown->grab().toImage(), "player-first-stream-question");

  // The inputs are bits by checkbox index: boxes 0 and 1 give 1 + 2 = 3, and ticking box 2 adds 4,
  // which makes 7.
  draft->view().checkbox(2)->click();
  EXPECT_EQ(draft->inputs(), 7);
  // The button ends the question: the waiting coroutine receives the 7, the window closes and the
  // workspace lets go of the draft.
  draft->view().primaryButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, kWait));
  EXPECT_EQ(**answer, 7);
  EXPECT_FALSE(port->isOpen(key));
  EXPECT_TRUE(workspace->localDrafts.empty());
}

}  // namespace
}  // namespace zyl::player
