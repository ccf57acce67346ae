// The session window's content on Qt's offscreen platform over a real
// workspace (its desktop sessions registered and parked, its windows
// recorded, its main queue driven by the test): the layers by state, the
// toolbar's rows and buttons, the video's busy indicator, bars and paint
// isolation, the tool window's content, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixel_buffer.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/presentation/desktop_frame_mailbox.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/window/desktop_input_view.hpp"
#include "stream-player/window/desktop_video_view.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/review_notice.hpp"
#include "stream-player/window/session_state_card.hpp"
#include "stream-player/window/session_tool_view.hpp"
#include "stream-player/window/session_toolbar.hpp"
#include "stream-player/window/session_view.hpp"
#include "stream-player/window/tests/helpers/player_view_fixture.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "stream-player/workspace/tests/support/session_fixture.hpp"
#include "stream-ui/view/video_surface.hpp"

namespace zyl::player {
namespace {

using host::HostAppearancePreference;
using window_test::saveScreenshot;
using window_test::showsText;
using window_test::tr;

// A limited-range picture: mid grey inside an 8-pixel white frame, so a
// crop shows as a missing edge.
core::ZYLVideoFrame::Ptr framedPicture(int width, int height, std::uint64_t token = 1) {
  // The 420v layout has two planes: plane 0 holds one brightness byte per pixel, and plane 1 holds
  // the colour pairs at half the height. Rows are reached through the stride, because a row in
  // memory may be longer than the width.
  auto picture = platform::PixelBuffer::create(platform::kPixelFormat420v, width, height);
  for (int row = 0; row < height; ++row) {
    std::uint8_t* line = picture.plane(0) + row * picture.stride(0);
    for (int x = 0; x < width; ++x) {
      const bool edge = row < 8 || row >= height - 8 || x < 8 || x >= width - 8;
      // In limited range 235 is full white, while 126 comes out near the middle: (126 - 16) × 255
      // / 219 is about 128. The two stay far apart after scaling, so a brightness sample tells
      // edge from content.
      line[x] = edge ? 235 : 126;
    }
  }
  // The colour plane has half the rows, rounded up, so 1080 gives 540 and an odd height still gets
  // its last row. The value 128 is neutral for both colour parts, which keeps the picture grey.
  // For the even widths used here, `width` bytes fill a row of pairs.
  for (int row = 0; row < (height + 1) / 2; ++row) std::memset(picture.plane(1) + row * picture.stride(1), 128, width);
  return std::make_shared<const core::ZYLVideoFrame>(picture, 0, false, token, std::nullopt);
}

// The coordinates are image pixels. They agree with widget coordinates as long as the grab has a
// device pixel ratio of 1.
int brightness(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

// Counts the paints of a widget and of everything inside it.
class PaintCounter : public QObject {
 public:
  // The filter goes on the root and on the descendants that exist at this moment. A child created
  // later is not counted, so build the counter once the widget has its final content.
  explicit PaintCounter(QWidget& root) {
    root.installEventFilter(this);
    for (auto* child : root.findChildren<QWidget*>()) child->installEventFilter(this);
  }
  int paints = 0;

 protected:
  // Returning false lets the event go on to its widget, so counting does not change what is
  // painted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// One fixture serves several suites in this file through `using` aliases. The test framework takes
// the suite name from the alias, so the suites are reported apart while they share the same setup
// and helpers.
class SessionViewQtTest : public window_test::PlayerViewFixture<test::SessionFixture> {
 protected:
  // A missing button is reported under its label. The check is an expectation because a fatal
  // assertion cannot be used in a function that returns a value.
  static QPushButton* pressable(const SessionView& view, const std::string& name) {
    QPushButton* button = view.toolbar->button(name);
    EXPECT_NE(button, nullptr) << name;
    return button;
  }
  // Two review sessions: `first` in front and running, `second` paused.
  std::shared_ptr<PlayerWorkspace> reviewPair(std::string& first, std::string& second) {
    auto workspace = make(true);
    const auto& computers = *workspace->computers.current();
    // `at` throws if the workspace has fewer than two computers, so a changed set of sample
    // computers shows up here and not as a strange result in a test.
    first = computers.at(0).id;
    second = computers.at(1).id;
    // The order decides the roles: the session opened last ends up in front. Swapping these two
    // calls would leave `second` running and reverse what the tests expect of the pair.
    workspace->openSession(second);
    workspace->openSession(first);  // pauses `second`
    settle();
    return workspace;
  }
};

using SessionViewTest = SessionViewQtTest;

TEST_F(SessionViewTest, ReviewShowsTheCardForEverySessionAndScreenshotsOfBothAppearances) {
  std::string first, second;
  auto workspace = reviewPair(first, second);
  for (const bool dark : {false, true}) {
    // The appearance is set before the view is built, and each pass builds a new view, so no
    // screenshot comes from widgets that were first laid out in the other appearance.
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    SessionView running(workspace, first);
    showAt(running, 1280, 760);
    ASSERT_NE(running.card(), nullptr);
    // Even the running session has neither a video nor a capture layer in review. The card takes
    // their place, so a null pointer is the expected result here.
    EXPECT_EQ(running.video(), nullptr);
    EXPECT_EQ(running.capture(), nullptr);
    EXPECT_EQ(running.card()->title->text().toStdString(), "Area video simulasi");
    ASSERT_NE(running.card()->note, nullptr);
    EXPECT_EQ(running.card()->note->text().toStdString(), tr("Pratinjau lokal · Tidak ada frame atau input remote"));
    EXPECT_NE(running.notice->text, nullptr) << "the review notice below";
    saveScreenshot(running, std::string("session-review") + (dark ? "-dark" : "-light"));
  }
  host::apply(HostAppearancePreference::dark);
  // `second` was paused when `first` opened, so this view covers the other card: the pause has to
  // reach both the card's title and the strip's status.
  SessionView paused(workspace, second);
  showAt(paused, 1280, 760);
  ASSERT_NE(paused.card(), nullptr);
  EXPECT_EQ(paused.card()->title->text().toStdString(), "Sesi dijeda");
  EXPECT_EQ(paused.strip->status->text().toStdString(), "Dijeda");
  saveScreenshot(paused, "session-paused-card");
}

TEST_F(SessionViewTest, ResumingASessionBehindMakesItTheForegroundAndPausesTheOther) {
  std::string first, second;
  auto workspace = reviewPair(first, second);
  SessionView view(workspace, second);
  showAt(view, 1280, 760);
  pressable(view, "Lanjutkan")->click();
  settle();
  // The state is copied, so the three checks below read the same moment and cannot mix values from
  // before and after another change.
  const auto state = *workspace->state.current();
  EXPECT_EQ(state.foreground, second);
  EXPECT_FALSE(state.sessions.at(second).paused);
  EXPECT_TRUE(state.sessions.at(first).paused);
  EXPECT_NE(view.toolbar->button("Pause"), nullptr) << "the button follows";
}

TEST_F(SessionViewTest, TheReleaseButtonsEndTheCaptureAndTheSecondLeavesCompact) {
  std::string first, second;
  auto workspace = reviewPair(first, second);
  // The flag is set straight in the session's record, so the test begins with a captured session
  // without relying on the capture button, which is pressed further down.
  workspace->edit(first, [](ReviewSession& session) { session.inputCaptured = true; });
  SessionView view(workspace, first);
  showAt(view, 1280, 760);
  ASSERT_TRUE(workspace->session(first).inputCaptured);
  EXPECT_EQ(view.strip->input->text().toStdString(), "Input ditangkap · Ctrl+Option+Shift+Q untuk melepas");
  pressable(view, "Lepaskan input")->click();
  settle();
  EXPECT_FALSE(workspace->session(first).inputCaptured);
  EXPECT_EQ(view.strip->input->text().toStdString(), "Input dilepas");
  // The input is captured again because the second release button needs a capture of its own to
  // end. Without this step its check would pass on a flag that was already false.
  pressable(view, "Tangkap input")->click();
  settle();
  ASSERT_TRUE(workspace->session(first).inputCaptured);

  // Compact comes in while the tools still show (the press beats the redraw).
  workspace->edit(first, [](ReviewSession& session) { session.compact = true; });
  pressable(view, tr("Lepas input dan tampilkan kontrol"))->click();
  settle();
  // One press has to clear both fields. Ending the capture alone would leave the session compact,
  // with the ordinary tools still hidden.
  EXPECT_FALSE(workspace->session(first).inputCaptured);
  EXPECT_FALSE(workspace->session(first).compact);
}

TEST_F(SessionViewTest, TheToolbarsRowsFollowTheWidthAndCompactAndItsPlaceSwapsWithTheStrip) {
  std::string first, second;
  auto workspace = reviewPair(first, second);
  SessionView view(workspace, first);
  // The width 1000 is the narrowest that keeps a single row, and the resize to 999 below is the
  // first that splits it. The pair pins the limit to the exact pixel.
  showAt(view, 1000, 700);
  EXPECT_NE(view.toolbar->switchMenu(), nullptr);
  EXPECT_EQ(view.toolbar->toolsRow(), nullptr) << "one row at 1000";
  EXPECT_NE(view.toolbar->button("Tangkap input"), nullptr);
  EXPECT_LT(view.toolbar->geometry().top(), view.strip->geometry().top());
  EXPECT_EQ(view.toolbar->geometry().top(), 12);
  // `bottom()` of a Qt rectangle is top + height - 1, so a strip that touches the lower edge of an
  // area 700 high reports 699. The same rule explains the extra - 1 for the toolbar below, where a
  // margin of 12 gives 687.
  EXPECT_EQ(view.strip->geometry().bottom(), view.area()->height() - 1);

  view.resize(999, 700);
  settle();
  ASSERT_NE(view.toolbar->toolsRow(), nullptr) << "two rows at 999";
  // The ancestor check proves that the button sits inside the second row. Finding a row and a
  // button separately would not show that they belong together.
  EXPECT_TRUE(view.toolbar->toolsRow()->isAncestorOf(view.toolbar->button("Tangkap input")));
  EXPECT_LE(view.toolbar->width(), 1100);

  workspace->edit(first, [](ReviewSession& session) { session.toolbarBottom = true; });
  settle();
  EXPECT_EQ(view.strip->geometry().top(), 0) << "the strip goes to the top";
  EXPECT_EQ(view.toolbar->geometry().bottom(), view.area()->height() - 12 - 1);

  pressable(view, "Ringkas kontrol")->click();
  settle();
  EXPECT_TRUE(workspace->session(first).compact);
  // Compact removes the switch menu, the tools row and the capture button from the toolbar instead
  // of disabling them, so the lookups return null. The button that leaves compact must remain, or
  // there would be no way back from the toolbar.
  EXPECT_EQ(view.toolbar->switchMenu(), nullptr);
  EXPECT_EQ(view.toolbar->toolsRow(), nullptr);
  EXPECT_EQ(view.toolbar->button("Tangkap input"), nullptr);
  EXPECT_NE(view.toolbar->button("Luaskan kontrol"), nullptr);
  EXPECT_LE(view.toolbar->width(), 330);
}

TEST_F(SessionViewTest, TheSwitchMenuListsTheSessionWindowsAndItsMenusCallTheWorkspace) {
  std::string first, second;
  auto workspace = reviewPair(first, second);
  SessionView view(workspace, first);
  showAt(view, 1280, 760);
  QMenu* menu = view.toolbar->switchItems();
  ASSERT_NE(menu, nullptr);
  // The signal is raised by hand, as Qt raises it just before a menu appears. Within one thread
  // this is a direct call, so the entries can be read on the next lines without opening a popup.
  QMetaObject::invokeMethod(menu, "aboutToShow");
  std::vector<std::string> titles;
  for (QAction* action : menu->actions()) {
    // Separators are skipped because they carry no title. The comparison below then fixes both the
    // wording and the order: the sessions first, the computer list last.
    if (!action->isSeparator()) titles.push_back(action->text().toStdString());
  }
  const auto& computers = *workspace->computers.current();
  EXPECT_EQ(titles, (std::vector<std::string>{computers[0].name + " · Berlangsung", computers[1].name + " · Dijeda",
                                              tr("Daftar komputer")}));

  ASSERT_NE(view.toolbar->toolsMenu(), nullptr);
  const auto tools = view.toolbar->toolsMenu()->actions();
  ASSERT_EQ(tools.size(), 3);
  EXPECT_EQ(tools[2]->text().toStdString(), "Izin sesi");
  tools[2]->trigger();
  settle();
  // The window key is built from the tool's raw name and the computer's id, so this checks that
  // the entry opened the tool for the session shown and not for another one.
  EXPECT_TRUE(windows->isOpen("tool:Izin sesi:" + first));

  QMenu* session = view.toolbar->sessionMenu();
  QMetaObject::invokeMethod(session, "aboutToShow");
  // The size is asserted first because the next lines index three entries. A shorter list would
  // otherwise be read past its end.
  ASSERT_GE(session->actions().size(), 3);
  EXPECT_EQ(session->actions()[0]->text().toStdString(), "Toolbar di bawah");
  EXPECT_EQ(session->actions()[1]->text().toStdString(), tr("Player Settings"));
  EXPECT_TRUE(session->actions()[2]->isSeparator());
  session->actions()[0]->trigger();
  settle();
  EXPECT_TRUE(workspace->session(first).toolbarBottom);

  pressable(view, tr("Fullscreen"))->click();
  settle();
  EXPECT_EQ(windows->calls.back(), "fullscreen session:" + first);
  pressable(view, tr("Stop"))->click();
  settle();
  // Stop does not end the session at once: it raises a question on the session's own window with
  // two answers. The emptiness check must come before `back()`, which is undefined on an empty
  // list.
  ASSERT_FALSE(windows->alerts.empty());
  EXPECT_EQ(windows->alerts.back().key, "session:" + first);
  EXPECT_EQ(windows->alerts.back().buttons, (std::vector<std::string>{"Batal", "Stop sesi"}));
}

TEST_F(SessionViewTest, WithoutContextTheAreaIsBlackWithToolbarAndStripOnly) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.40");
  // The state is written by hand, with input granted and the session in front, but no desktop
  // session is made ready. That separates the missing context from the other reasons for showing
  // no video.
  ReviewSessionState state;
  state.sessions[id].inputGranted = true;
  state.foreground = id;
  workspace->setStateForTest(state);
  SessionView view(workspace, id);
  showAt(view, 800, 500);
  EXPECT_EQ(view.card(), nullptr);
  EXPECT_EQ(view.video(), nullptr);
  EXPECT_TRUE(view.toolbar->isVisible());
  EXPECT_TRUE(view.strip->isVisible());
  // The strip lies over the area, so it lets mouse events through to whatever is beneath it and
  // does not take clicks meant for the session.
  EXPECT_TRUE(view.strip->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QImage image = view.grab().toImage();
  // The point (400, 250) is the centre of the 800 × 500 view, where a card or a message would be
  // drawn. Anything lighter than pure black there gives a value above 0.
  EXPECT_EQ(brightness(image, 400, 250), 0) << "black in the middle, no message";
}

TEST_F(SessionViewTest, VideoShowsWhileRunningTheCardWhenHeldAndTheSurfaceOnlyWithCapture) {
  auto workspace = player();
  const std::string id = computer(*workspace, "Studio");
  workspace->sessionReady(id, "Layar kerja");
  SessionView view(workspace, id);
  showAt(view, 1280, 760);
  ASSERT_NE(view.video(), nullptr);
  EXPECT_NE(view.video()->busy(), nullptr) << "busy until the first frame";
  EXPECT_EQ(view.capture(), nullptr);
  EXPECT_FALSE(view.toolbar->button("Tangkap input")->isEnabled()) << "no granted input";

  // This step moves the session to captured input, and only then does the input surface exist. The
  // null check above shows that a running video alone is not enough to create it.
  captured(*workspace, id);
  settle();
  ASSERT_NE(view.capture(), nullptr);
  EXPECT_TRUE(view.toolbar->button("Lepaskan input")->isEnabled());
  EXPECT_EQ(view.capture()->geometry(), view.video()->geometry());

  // The status text passed in becomes the card's title. Both the video and the input surface have
  // to go in the same redraw, so no input can be taken for a session that is held.
  workspace->sessionChanged(id, "Koneksi terputus");
  settle();
  EXPECT_EQ(view.video(), nullptr) << "never a stale frame under a held session";
  EXPECT_EQ(view.capture(), nullptr);
  ASSERT_NE(view.card(), nullptr);
  EXPECT_EQ(view.card()->title->text().toStdString(), "Koneksi terputus");
}

TEST_F(SessionViewTest, ALiveFrameScreenshotAndFramesRepaintNeitherToolbarNorStrip) {
  auto workspace = player();
  const std::string id = computer(*workspace, "Studio");
  workspace->sessionReady(id, "Layar kerja");
  SessionView view(workspace, id);
  showAt(view, 1280, 760);
  const auto record = workspace->desktop->context(id);
  ASSERT_NE(record, nullptr);
  record->presentation->frame.publish(framedPicture(1920, 1080));
  settle();
  ASSERT_NE(view.video(), nullptr);
  ASSERT_NE(view.video()->video(), nullptr);
  EXPECT_EQ(view.video()->busy(), nullptr);
  saveScreenshot(view, "session-live-frame");

  // The counters are built after the first frame and the screenshot. The first frame replaces the
  // busy indicator with the picture's widget, and the grab paints everything, so earlier counters
  // would miss the one and count the other.
  PaintCounter toolbar(*view.toolbar);
  PaintCounter strip(*view.strip);
  PaintCounter picture(view.video()->video()->view());
  // The mailbox as the session's streams make it.
  const auto mailbox = DesktopFrameMailbox::create(
      [presentation = record->presentation](const core::ZYLVideoFrame::Ptr& frame) { presentation->frame.publish(frame); });
  // The count is taken after the first picture, so the difference below covers only frames that
  // came through the mailbox.
  const std::uint64_t before = view.video()->framesShown();
  for (std::uint64_t frame = 0; frame < 120; ++frame) {
    // The tokens run from 2 to 121. The picture published earlier used the default 1, so each
    // frame in this test has a token of its own.
    mailbox->offer(framedPicture(1920, 1080, frame + 2));
    settle();
  }
  // Of the 120 frames offered at least 100 must be shown, which leaves room for 20 offers that
  // never become a picture of their own.
  EXPECT_GE(view.video()->framesShown() - before, 100u);
  // This check gives the two zeros below their meaning: if the picture had not repainted, an
  // untouched toolbar and strip would prove nothing.
  EXPECT_GT(picture.paints, 0) << "the picture itself repainted";
  EXPECT_EQ(toolbar.paints, 0);
  EXPECT_EQ(strip.paints, 0);
}

using DesktopVideoViewTest = SessionViewQtTest;

TEST_F(DesktopVideoViewTest, BusyUntilTheFirstFrameThenAWideFrameInAFourByThreeAreaKeepsItsWholePicture) {
  auto presentation = std::make_shared<DesktopPresentation>();
  DesktopVideoView view(presentation);
  showAt(view, 400, 300);
  ASSERT_NE(view.busy(), nullptr);
  EXPECT_TRUE(view.busy()->isVisible());
  EXPECT_EQ(view.video(), nullptr);

  presentation->frame.publish(framedPicture(160, 90));
  settle();
  EXPECT_EQ(view.busy(), nullptr);
  ASSERT_NE(view.video(), nullptr);
  // 400 × 225 centred: bars of 37.5 above and below, nothing left or right.
  const QImage image = view.grab().toImage();
  EXPECT_LT(brightness(image, 200, 20), 10) << "bar above";
  EXPECT_LT(brightness(image, 200, 280), 10) << "bar below";
  // The scale is the smaller of 400 / 160 and 300 / 90, so 2.5, and the 8-pixel white frame
  // becomes 20 pixels wide. The top edge covers about 37.5 to 57.5 and the bottom edge 242.5 to
  // 262.5, so 44 and 256 lie inside them.
  EXPECT_GT(brightness(image, 200, 44), 200) << "the top edge is shown";
  EXPECT_GT(brightness(image, 200, 256), 200) << "the bottom edge is shown";
  // Filling the area instead would scale by 3.33 to a width of 533 and cut about 67 pixels from
  // each side. The white frame would be only 27 pixels wide there, so both side samples would turn
  // grey.
  EXPECT_GT(brightness(image, 3, 150), 200) << "the left edge is shown";
  EXPECT_GT(brightness(image, 396, 150), 200) << "the right edge is shown";
  const int middle = brightness(image, 200, 150);
  EXPECT_GT(middle, 90);
  EXPECT_LT(middle, 160);
}

using SessionToolViewTest = SessionViewQtTest;

TEST_F(SessionToolViewTest, ItsStatusFollowsTheSessionAndItsHeadingIsLookedUp) {
  // English is chosen so that a looked-up text differs from its Indonesian source. The heading
  // changes, while the status further down keeps its raw wording.
  host::HostLocalization::select(host::HostLanguagePreference::english);
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.41");
  SessionToolView view(workspace, PlayerTool::permissions, id);
  view.show();
  settle();
  EXPECT_EQ(view.heading->title->text().toStdString(), "Session permissions");
  EXPECT_EQ(view.heading->subtitle->text().toStdString(), "Desk");
  EXPECT_EQ(view.screen->text().toStdString(), tr("Layar & audio"));
  EXPECT_EQ(view.devices->text().toStdString(), "Mouse, keyboard & gamepad");
  EXPECT_EQ(view.status->text().toStdString(), "Belum ada sesi");

  // Each gate is tried twice, paused and then running. Pause has to win over every gate, and
  // clearing it has to bring back the raw value of that same gate.
  for (const SessionGate gate : allCases<SessionGate>()) {
    ReviewSessionState state;
    state.sessions[id].gate = gate;
    state.sessions[id].paused = true;
    workspace->setStateForTest(state);
    settle();
    EXPECT_EQ(view.status->text().toStdString(), "Dijeda") << rawValue(gate);
    state.sessions[id].paused = false;
    workspace->setStateForTest(state);
    settle();
    EXPECT_EQ(view.status->text().toStdString(), std::string(rawValue(gate)));
  }

  // An id that belongs to no computer must still give a usable view. The subtitle is whatever name
  // the workspace answers for it, and this heading reads the same with English selected.
  SessionToolView unknown(workspace, PlayerTool::devices, "nobody");
  EXPECT_EQ(unknown.heading->title->text().toStdString(), "Perangkat sesi");
  EXPECT_EQ(unknown.heading->subtitle->text().toStdString(), workspace->computer("nobody").name);
}

// The Qt port as the shell sets it up, noting which windows it brought forward.
class FocusNotingWindows : public QtPlayerWindows {
 public:
  using QtPlayerWindows::QtPlayerWindows;
  // The key is noted first and the call then goes to the real port, so the test sees the order of
  // the calls while the windows behave as usual.
  void focusWindow(const std::string& key) override {
    focused.push_back(key);
    QtPlayerWindows::focusWindow(key);
  }
  std::vector<std::string> focused;
};

TEST_F(SessionToolViewTest, OneWindowPerToolAndComputerTitledWithTheRawValueAndClosingItBringsTheSessionBack) {
  host::HostLocalization::select(host::HostLanguagePreference::english);
  auto workspace = make(true);
  auto port = std::make_shared<FocusNotingWindows>(suite(true));
  // The content makers are set before the port is given to the workspace, because opening a
  // session or a tool from then on needs them to fill its window.
  port->contents.session = SessionView::content(workspace);
  port->contents.tool = SessionToolView::content(workspace);
  workspace->windows = port;
  const auto& computers = *workspace->computers.current();
  const std::string id = computers.at(0).id;
  workspace->openSession(id);
  settle();
  const std::string session = PlayerWorkspace::sessionKey(id);
  ASSERT_TRUE(port->isOpen(session));
  ASSERT_NE(port->widget(session)->findChild<SessionView*>(), nullptr);

  // The key uses the raw Indonesian name even though English is selected. The heading below is
  // translated, so the window's identity does not depend on the language.
  const std::string key = "tool:Izin sesi:" + id;
  workspace->showTool(PlayerTool::permissions, id);
  settle();
  ASSERT_TRUE(port->isOpen(key));
  QWidget* window = port->widget(key);
  EXPECT_EQ(window->windowTitle().toStdString(), "Izin sesi — " + computers.at(0).name);
  auto* content = window->findChild<SessionToolView*>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->heading->title->text().toStdString(), "Session permissions");
  EXPECT_EQ(content->status->text().toStdString(), "Berlangsung");

  workspace->showTool(PlayerTool::permissions, id);
  settle();
  // Comparing the pointers shows that the second request reused the window. Checking only that the
  // key is open would also pass if the window had been closed and built again.
  EXPECT_EQ(port->widget(key), window) << "the same window, brought forward";
  const auto keys = port->keys();
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const std::string& open) { return open.starts_with("tool:"); }),
            1);
  workspace->showTool(PlayerTool::permissions, computers.at(1).id);
  settle();
  EXPECT_TRUE(port->isOpen("tool:Izin sesi:" + computers.at(1).id)) << "another computer's own window";

  // Opening the windows may already have brought some forward, so the list is emptied first. The
  // exact comparison below then means that closing focuses the session once, and not the tool
  // window still open for the other computer.
  port->focused.clear();
  window->close();
  settle();
  EXPECT_FALSE(port->isOpen(key));
  EXPECT_EQ(port->focused, (std::vector<std::string>{session}));
}

}  // namespace
}  // namespace zyl::player
