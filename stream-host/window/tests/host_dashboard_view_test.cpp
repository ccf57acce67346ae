/*
 * Builds the dashboard inside a real main window and checks its widgets through public members:
 * frames, texts, palettes, focus and grabbed pixels. Most steps follow one path: a test fills a
 * snapshot or an internet presentation, hands it to the view, then reads back the labels and
 * buttons. A test builds its own window, but the appearance and language are set outside it, so
 * the fixture selects them first and puts the light appearance back afterwards. Checks of focus,
 * keys and rendered colours need the window on screen, while geometry and text checks work on a
 * window that was not shown.
 */
#include "stream-host/window/host_dashboard_view.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/eliding_label.hpp"
#include "stream-host/window/host_dashboard_surface.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

using HostDashboardRules::Peer;

// A window whose content holds the dashboard, with the window's ten controls.
struct DashboardWindow {
  // Owns everything below: the content widget is its child, the dashboard is the content's child
  // and the controls become the dashboard's children. The raw pointers are therefore not deleted
  // here and are valid as long as this window lives.
  QMainWindow window;
  // The controls start without a parent. The dashboard's constructor takes them in, which the
  // frame test confirms by comparing their parent widget with the dashboard.
  QLabel* title = new QLabel("ZYL Stream");
  QLabel* subtitle = new QLabel("Host ready");
  QComboBox* destination = new QComboBox;
  QComboBox* source = new QComboBox;
  QPushButton* discover = new QPushButton;
  QPushButton* refresh = new QPushButton;
  QPushButton* cast = new QPushButton("Start");
  QPushButton* options = new QPushButton("Host options");
  QPushButton* test = new QPushButton;
  QPushButton* area = new QPushButton;
  HostDashboardView* dashboard = nullptr;

  DashboardWindow() {
    auto* content = new QWidget;
    window.setCentralWidget(content);
    dashboard = new HostDashboardView(title, subtitle, destination, source, discover, refresh, cast, options, test, area);
    dashboard->setParent(content);
    // The same size as the dashboard, so with the content at the window's top left corner, a point
    // in dashboard coordinates is also a point in a grab of the window.
    window.resize(1152, 508);
  }
  // Exposure is enough for drawing, but focus and the Esc shortcut also need the window to be
  // active, so both are waited for.
  void show() {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Finds a label by its whole text, so the English texts must be selected. It looks at direct
  // children, which leaves out the statistics panel, whose parent is the content widget. Without a
  // match it returns null, and callers must check before using the result.
  QLabel* caption(const QString& text) const {
    for (auto* label : dashboard->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->text() == text) return label;
    }
    return nullptr;
  }
  // A filled snapshot for tests to copy and alter. It sets neither `connected` nor `peer`, so a
  // test of the session lines adds those itself.
  HostDashboardSnapshot streaming() const {
    HostDashboardSnapshot snapshot;
    snapshot.streaming = true;
    // Index order matters: the tiles show the first three values, and the panel shows all six,
    // with the resolution last at index 5.
    snapshot.metrics = {"59.9", "18.2", "3.4", "4.1", "—", "1920×1080"};
    // One answer per row, in the order of the rows on the card. Between them they give the colours
    // the tests compare: green for rows 0 and 3, secondary for row 1, accent for row 2.
    snapshot.capabilities = {"libx264 (software)", "Not supported", "Needs setup", "Supported", "Not supported"};
    snapshot.profile = "ZYL Native Engine · H.264 · 60 FPS";
    snapshot.receiver = "Living room";
    return snapshot;
  }
};

// The point counts image pixels, which equal widget coordinates at a device pixel ratio of 1.
// QColor's 8-bit channels lie in 0 to 255, so the casts lose nothing.
Rgb sample(const QImage& image, QPoint point) {
  const QColor color = image.pixelColor(point);
  return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
          static_cast<std::uint8_t>(color.blue())};
}

class HostDashboardViewTest : public ::testing::Test {
 protected:
  // The application object must exist before the first widget is made, so it comes first. Language
  // and appearance follow before a test builds its window, because the tests compare English texts
  // and light colours.
  void SetUp() override {
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::english);
    apply(HostAppearancePreference::light);
  }
  // Runs after a failed assertion too, so a test that stops while dark does not pass that
  // appearance on.
  void TearDown() override { apply(HostAppearancePreference::light); }
};

// Frames are x, y, width and height in dashboard coordinates. Widgets of both modes are listed,
// hidden ones included, which is why `destination` and `internetDestination` have the same frame.
TEST_F(HostDashboardViewTest, EveryElementTakesItsFrame) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  EXPECT_EQ(d.size(), QSize(1152, 508));
  struct Case {
    const char* what;
    QWidget* widget;
    QRect frame;
  };
  std::vector<Case> cases = {
      {"title", w.title, {12, 0, 1128, 24}},
      {"subtitle", w.subtitle, {12, 24, 1128, 16}},
      {"requestCard", d.requestCard, {24, 380, 702, 72}},
      {"cast caption", w.caption("Cast to TV / device"), {54, 58, 540, 24}},
      {"engine", d.engine, {630, 62, 88, 16}},
      {"destination caption", w.caption("Destination device"), {24, 93, 390, 16}},
      {"source caption", w.caption("Stream source"), {426, 93, 300, 16}},
      {"destination", w.destination, {24, 115, 390, 35}},
      {"source", w.source, {426, 115, 300, 35}},
      {"discover", w.discover, {24, 162, 390, 35}},
      {"area", w.area, {426, 162, 132, 35}},
      {"refresh", w.refresh, {564, 162, 162, 35}},
      {"cast", w.cast, {24, 208, 569, 40}},
      {"options", w.options, {605, 208, 121, 40}},
      {"encoder", d.encoder, {24, 260, 702, 16}},
      {"internetDestination", d.internetDestination, {24, 115, 390, 35}},
      {"internetStart", d.internetStart, {24, 208, 480, 40}},
      {"internetFind", d.internetFind, {252, 162, 162, 35}},
      {"internetCode", d.internetCode, {24, 162, 222, 35}},
      {"internetAccess", d.internetAccess, {686, 214, 40, 28}},
      {"follow caption", w.caption("Resolution, frame rate and audio follow receiver settings."), {24, 280, 702, 16}},
      {"sessions caption", w.caption("Local sessions"), {24, 344, 490, 24}},
      {"count", d.count, {546, 348, 180, 16}},
      {"peer", d.peer, {24, 380, 490, 20}},
      {"incoming", d.incoming, {24, 400, 490, 16}},
      {"policy", d.findChild<QLabel*>("incoming-policy"), {24, 464, 702, 16}},
      {"capabilities caption", w.caption("Host capabilities"), {762, 58, 366, 24}},
      {"features caption", w.caption("Features this Host can provide"), {762, 86, 366, 16}},
      {"test", w.test, {1080, 168, 48, 24}},
      {"permissions caption", w.caption("Session permissions are checked separately."), {762, 314, 366, 16}},
      {"stats caption", w.caption("Session stats"), {762, 380, 242, 24}},
      {"details", d.details, {1016, 380, 112, 24}},
      {"note", d.note, {762, 480, 366, 16}},
  };
  const char* const rows[] = {"Video encoding", "Keyboard & mouse", "Virtual gamepad", "System audio",
                              "Secure desktop / UAC"};
  // A row's name is as wide as its text, 200 at most; its answer takes the
  // rest of the row, up to the card's edge (the gamepad's up to its Test
  // button).
  for (int k = 0; k < 5; ++k) {
    // Rows are 28 apart. The gamepad row, k = 2, starts at 166, which puts its name at 170 and its
    // answer at 172, beside the Test button at 168.
    const int y = 110 + 28 * k;
    QLabel* name = w.caption(rows[k]);
    ASSERT_NE(name, nullptr) << rows[k];
    // Whole: no letter of the name gives way to its answer.
    const auto* eliding = dynamic_cast<const ElidingLabel*>(name);
    ASSERT_NE(eliding, nullptr) << rows[k];
    EXPECT_EQ(eliding->shownText(), name->text()) << rows[k];
    // The text's width depends on the font, so it is read from the widget. The frame check thus
    // proves the name's position and height, and the limit of 200 is what tests its width.
    const int width = name->width();
    EXPECT_LE(width, 200) << rows[k];
    cases.push_back({rows[k], name, {790, y + 4, width, 20}});
    // The answer starts 8 after the name. A name 120 wide gives left = 918, so the answer is 1128
    // - 918 = 210 wide, or 1074 - 918 = 156 in the gamepad row, which leaves 6 before the Test
    // button.
    const int left = 790 + width + 8;
    cases.push_back({"capability value", d.capabilityValues.at(k), {left, y + 6, (k == 2 ? 1074 : 1128) - left, 16}});
  }
  const char* const tiles[] = {"FPS", "Bitrate · Mbps", "RTT · ms"};
  for (int i = 0; i < 3; ++i) {
    // Tiles are 116 wide with gaps of 8, so they start at 762, 886 and 1010. Their labels are
    // inset by 8 on both sides, which leaves 100.
    const int x = 762 + 124 * i;
    cases.push_back({tiles[i], w.caption(QString::fromUtf8(tiles[i])), {x + 8, 420, 100, 16}});
    cases.push_back({"metric value", d.metricValues.at(i), {x + 8, 440, 100, 24}});
  }
  for (const auto& c : cases) {
    // A missing caption or a renamed object gives null here, and the test must stop before it is
    // dereferenced.
    ASSERT_NE(c.widget, nullptr) << c.what;
    EXPECT_EQ(c.widget->geometry(), c.frame) << c.what;
    // Geometry is relative to the parent, so the frames are comparable just when the dashboard is
    // the direct parent.
    EXPECT_EQ(c.widget->parentWidget(), &d) << c.what;
  }

  // Surfaces in construction order: four cards, the request card, the pill,
  // two pop-up backdrops and three tiles.
  struct SurfaceCase {
    QRect frame;
    bool inset;
    qreal radius;
  };
  const std::vector<SurfaceCase> surfaces = {
      {{12, 46, 726, 274}, false, 12}, {{12, 332, 726, 176}, false, 12}, {{750, 46, 390, 310}, false, 12},
      {{750, 368, 390, 140}, false, 12}, {{24, 380, 702, 72}, true, 8},  {{622, 58, 104, 24}, true, 8},
      {{24, 115, 390, 35}, true, 11},    {{426, 115, 300, 35}, true, 11}, {{762, 412, 116, 60}, true, 8},
      {{886, 412, 116, 60}, true, 8},    {{1010, 412, 116, 60}, true, 8},
  };
  // Qt lists children in the order they were added, unless one is raised or lowered. The table
  // above relies on that order, so a surface constructed earlier or later in the view shifts the
  // entries.
  const auto made = d.findChildren<HostDashboardSurface*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(made.size(), static_cast<qsizetype>(surfaces.size()));
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    EXPECT_EQ(made[i]->geometry(), surfaces[i].frame) << i;
    EXPECT_EQ(made[i]->inset(), surfaces[i].inset) << i;
    EXPECT_EQ(made[i]->radius(), surfaces[i].radius) << i;
  }

  // Titles the dashboard gives the window's controls.
  EXPECT_EQ(w.discover->text(), "Find devices");
  EXPECT_EQ(w.area->text(), "Select Area");
  EXPECT_EQ(w.refresh->text(), "Trusted devices");
  EXPECT_EQ(w.refresh->toolTip(), "Trusted devices");
  EXPECT_EQ(w.test->text(), "Test");
  EXPECT_EQ(w.test->font().pixelSize(), 12);
  EXPECT_EQ(d.details->font().pixelSize(), 12);
  EXPECT_EQ(w.discover->font().pixelSize(), 14);
  EXPECT_FALSE(w.discover->icon().isNull());
  // Before any internet presentation there is no peer to start with.
  EXPECT_FALSE(d.internetStart->isEnabled());
}

TEST_F(HostDashboardViewTest, SnapshotsMoveTheSessionLinesAndColourTheCapabilities) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  EXPECT_EQ(d.count->text(), "0 connected");
  // isHidden() reads the widget's own hidden state, so it gives an answer although the window is
  // not shown. isVisible() would be false for every widget here.
  EXPECT_TRUE(d.requestCard->isHidden());

  auto snapshot = w.streaming();
  snapshot.connected = 2;
  snapshot.peer = "Den";
  d.update(snapshot);
  EXPECT_EQ(d.count->text(), "2 connected");
  EXPECT_FALSE(d.requestCard->isHidden());
  // With a connection the line moves into the request card at (24, 380), 12 in and 16 down, giving
  // (36, 396). The connection count decides this: setting it back to 0 below restores the old
  // frame although the peer's name stays.
  EXPECT_EQ(d.peer->geometry(), QRect(36, 396, 420, 20));
  EXPECT_EQ(d.incoming->geometry(), QRect(36, 420, 420, 16));
  EXPECT_EQ(d.metricValues[2]->text(), "3.4");
  EXPECT_EQ(d.note->text(), "RTT = network round trip");

  const QColor secondary = ZYLStyle::secondary(d);
  // A QLabel draws its text with the palette's WindowText colour, so this reads the colour without
  // rendering.
  const auto colour = [&](int k) { return d.capabilityValues[k]->palette().color(QPalette::WindowText); };
  EXPECT_NE(colour(0), secondary);  // the backend's name in row 0
  EXPECT_EQ(colour(0), colour(3));  // the same green as "Supported"
  EXPECT_EQ(colour(1), secondary);
  EXPECT_EQ(colour(2), ZYLStyle::accent());

  // A short snapshot is padded, never read past its end.
  snapshot.connected = 0;
  d.update(snapshot);
  EXPECT_EQ(d.peer->geometry(), QRect(24, 380, 490, 20));
}

TEST_F(HostDashboardViewTest, StatisticsPanelOpensOnceWhileStreamingAndEscClosesIt) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  w.show();
  EXPECT_FALSE(d.details->isEnabled());
  // A disabled button ignores clicks, so the action is called directly to show that it checks for
  // a stream itself.
  d.showStats();  // the action sent while nothing streams
  EXPECT_FALSE(d.statsOverlay);

  d.update(w.streaming());
  ASSERT_TRUE(d.details->isEnabled());
  d.details->click();
  ASSERT_TRUE(d.statsOverlay);
  QWidget* content = w.window.centralWidget();
  // The panel belongs to the content, not the dashboard, so it can cover the whole window even
  // when that grows beyond the dashboard.
  EXPECT_EQ(d.statsOverlay->parentWidget(), content);
  EXPECT_EQ(d.statsOverlay->geometry(), content->rect());
  EXPECT_TRUE(d.statsOverlay->dim());
  d.presentStats();
  d.showStats();
  // The click and the two direct calls leave one panel. Looking at the content's direct children
  // keeps the dashboard's own surfaces out of the count.
  EXPECT_EQ(content->findChildren<HostDashboardSurface*>(Qt::FindDirectChildrenOnly).size(), 1);
  ASSERT_EQ(d.statsValues.size(), 6u);
  EXPECT_EQ(d.statsValues[5]->text(), "1920×1080");
  EXPECT_EQ(d.statsReceiver->text(), "Living room");
  EXPECT_EQ(d.statsProfile->text(), "ZYL Native Engine · H.264 · 60 FPS");

  // The backdrop follows the content's size.
  w.window.resize(1300, 600);
  // Lets the event loop deliver the resize before the frames are compared.
  QTest::qWait(30);
  EXPECT_EQ(d.statsOverlay->geometry(), content->rect());

  // The values follow later snapshots, and a stream that ends leaves it open.
  auto later = w.streaming();
  later.metrics[0] = "30.0";
  later.streaming = false;
  d.update(later);
  ASSERT_TRUE(d.statsOverlay);
  EXPECT_EQ(d.statsValues[0]->text(), "30.0");

  // Searched by type without a name, so this expects the close button to be the first push button
  // found in the panel.
  auto* close = d.statsOverlay->findChild<QPushButton*>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->accessibleName(), "Close session stats");
  EXPECT_EQ(w.window.focusWidget(), close);
  // The last update ended the stream. Streaming again enables `details`, which must be enabled to
  // receive the focus when the panel closes.
  d.update(w.streaming());
  const QImage image = w.window.grab().toImage();
  test::saveScreenshot(image, "host-dashboard-light-local-stats");
  QTest::keyClick(&w.window, Qt::Key_Escape);
  // The shortcut presses the button visibly, so the click comes a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !d.statsOverlay; }, 2000));
  EXPECT_EQ(w.window.focusWidget(), d.details);
  // Gives a deferred delete time to run, so that the surface is gone from the content's children
  // when they are listed.
  QTest::qWait(10);
  EXPECT_TRUE(content->findChildren<HostDashboardSurface*>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(HostDashboardViewTest, PanelOutsideAWindowDoesNothing) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  // Without a parent there is no content widget to hold a panel. The dashboard also has no owner
  // from here on, until the last line gives it back to the window.
  d.setParent(nullptr);
  d.update(w.streaming());
  d.presentStats();
  EXPECT_FALSE(d.statsOverlay);
  // Restores ownership, so that the window deletes the dashboard and its controls.
  d.setParent(w.window.centralWidget());
}

TEST_F(HostDashboardViewTest, InternetModeSwapsTheCastRowAndRestoresTheIdentity) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  std::vector<std::string> started;
  d.startInternetRequest = [&](const std::string& id) { started.push_back(id); };
  // The first member is the id passed to `startInternetRequest`: starting with the second entry
  // selected reports "b", not "Office".
  const std::vector<Peer> peers = {{"a", "Den"}, {"b", "Office"}};

  // The last three arguments are the state of the access switch, busy and ready, as the later
  // calls show by changing them in turn.
  d.internetPresentation(true, "Online", peers, "Relay", true, false, true);
  EXPECT_EQ(w.subtitle->text(), "Internet · Online");
  EXPECT_EQ(d.encoder->text(), "Relay");
  EXPECT_TRUE(w.destination->isHidden());
  EXPECT_TRUE(w.discover->isHidden());
  EXPECT_TRUE(w.cast->isHidden());
  EXPECT_FALSE(d.internetStart->isHidden());
  EXPECT_FALSE(d.internetDestination->isHidden());
  // The options button moves left from 605 to make room for the access switch. At 553 with a width
  // of 121 it ends at 674, 12 before the switch at 686.
  EXPECT_EQ(w.options->x(), 553);
  EXPECT_EQ(d.internetAccess->toolTip(), "Izinkan akses internet");
  EXPECT_EQ(d.internetAccess->accessibleName(), "Izinkan akses internet");
  ASSERT_EQ(d.internetDestination->count(), 2);
  EXPECT_TRUE(d.internetStart->isEnabled());
  d.internetDestination->setCurrentIndex(1);
  d.internetStart->click();
  EXPECT_EQ(started, std::vector<std::string>{"b"});

  // The same peers keep the pop-up and its selection.
  w.subtitle->setText("Changed by the window");
  d.internetPresentation(true, "Online", peers, "Relay", true, false, true);
  EXPECT_EQ(d.internetDestination->currentIndex(), 1);

  // The selected player is gone: no selection, start disabled and faded.
  d.internetPresentation(true, "Online", {{"a", "Den"}}, "Relay", true, false, true);
  // The selection does not fall to the remaining peer, so a press of start cannot reach a device
  // the user did not choose.
  EXPECT_EQ(d.internetDestination->currentIndex(), -1);
  EXPECT_FALSE(d.internetStart->isEnabled());
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(d.internetStart->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.45);
  // Calls the action past the disabled button. With nothing selected it must not report an id, so
  // the list keeps its one entry.
  d.beginInternetRequest();
  EXPECT_EQ(started.size(), 1u);

  // Busy disables the switch and start whatever `ready` says.
  d.internetDestination->setCurrentIndex(0);
  d.internetPresentation(true, "Online", {{"a", "Den"}}, "Relay", true, true, true);
  EXPECT_FALSE(d.internetAccess->isEnabled());
  EXPECT_FALSE(d.internetStart->isEnabled());
  // Ready, idle and with a peer selected, start is still disabled because internet access is off.
  d.internetPresentation(true, "Online", {{"a", "Den"}}, "Relay", false, false, true);
  EXPECT_FALSE(d.internetAccess->isChecked());
  EXPECT_FALSE(d.internetStart->isEnabled());

  // Streaming: the cast button stops in the start button's place.
  auto snapshot = d.snapshot;
  snapshot.stopAvailable = true;
  // QIcon has no equality operator, so the icons are compared by cache key.
  const QIcon before = w.cast->icon();
  d.update(snapshot);
  EXPECT_TRUE(d.internetStart->isHidden());
  EXPECT_FALSE(w.cast->isHidden());
  EXPECT_EQ(w.cast->width(), 480);
  EXPECT_NE(w.cast->icon().cacheKey(), before.cacheKey());

  // Leaving the mode restores the local layout while `stopAvailable` is still set: the cast button
  // goes from 480 back to 569 wide.
  d.internetPresentation(false, "", {}, "", false, false, false);
  EXPECT_EQ(w.subtitle->text(), "Host ready");
  EXPECT_EQ(w.cast->width(), 569);
  EXPECT_EQ(w.options->x(), 605);
  EXPECT_FALSE(w.destination->isHidden());
  EXPECT_TRUE(d.internetDestination->isHidden());
}

TEST_F(HostDashboardViewTest, AbsentCallbacksDoNothingAndReviewDetachesActions) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  d.internetPresentation(true, "Online", {{"a", "Den"}}, "Relay", true, false, true);
  // None of the callbacks is set yet. Calling an empty std::function throws, so these clicks show
  // that the view checks before it calls.
  d.internetCode->click();
  d.internetFind->click();
  d.internetAccess->click();
  d.internetStart->click();

  int codes = 0;
  d.createInternetCode = [&] { ++codes; };
  std::optional<bool> availability;
  d.setInternetAvailability = [&](bool on) { availability = on; };
  d.internetCode->click();
  d.internetAccess->click();
  EXPECT_EQ(codes, 1);
  // Compared with the switch itself, since the earlier click may already have changed it. An empty
  // optional equals neither true nor false, so this also proves that the callback ran.
  EXPECT_EQ(availability, d.internetAccess->isChecked());

  bool windowAction = false;
  // Gives the cast button an action of the window's, to show that detaching covers bindings made
  // outside the dashboard as well as its own callbacks.
  ControlBinding::of(w.cast).bind(&w.window, "cast:", [&] { windowAction = true; });
  d.isolateActionsForReview();
  d.internetCode->click();
  w.cast->setVisible(true);
  w.cast->click();
  EXPECT_EQ(codes, 1);
  EXPECT_FALSE(windowAction);
  // The binding object is still there after detaching, but it has no target to call.
  EXPECT_EQ(ControlBinding::find(d.details)->target(), nullptr);
}

TEST_F(HostDashboardViewTest, AppearanceSwitchRecoloursAndKeepsTheTexts) {
  struct Look {
    HostAppearancePreference appearance;
    const char* name;
    Rgb card, button, popupTint;
  };
  const std::vector<Look> looks = {
      {HostAppearancePreference::light, "light", {255, 255, 255}, {255, 255, 255}, {23, 32, 44}},
      {HostAppearancePreference::dark, "dark", {27, 39, 58}, {27, 39, 58}, {244, 246, 250}},
  };
  DashboardWindow w;
  auto& d = *w.dashboard;
  auto snapshot = w.streaming();
  d.update(snapshot);
  w.show();
  // One window goes through every combination, local mode first. The loops therefore end in
  // internet mode, which the screenshots after them depend on.
  for (const bool internet : {false, true}) {
    d.internetPresentation(internet, "Online", {{"a", "Den"}}, "Relay", true, false, true);
    for (const auto& look : looks) {
      apply(look.appearance);
      // Lets posted style and paint events run before the window is grabbed.
      QTest::qWait(50);
      const QImage image = w.window.grab().toImage();
      test::saveScreenshot(image, std::string("host-dashboard-") + look.name + (internet ? "-internet" : "-local"));
      // Inside the first card, which reaches down to 320, and below the caption that ends at 296,
      // so the pixel is bare card.
      EXPECT_EQ(sample(image, {400, 300}), look.card) << look.name;
      if (!internet) {
        // The cast button keeps its yellow in both appearances. The point lies 4 below its top
        // edge, above the title. These samples are for local mode, as internet mode hides both
        // buttons.
        EXPECT_EQ(sample(image, {w.cast->x() + 200, w.cast->y() + 4}), (Rgb{255, 187, 0})) << look.name;
        EXPECT_EQ(sample(image, {w.discover->x() + 10, w.discover->y() + 17}), look.button) << look.name;
        // Where the glyphs fall depends on the font, so the whole label is searched until one
        // green pixel turns up.
        const QRect value = d.capabilityValues[3]->geometry();
        bool green = false;
        for (int x = value.left(); x <= value.right() && !green; ++x) {
          for (int y = value.top(); y <= value.bottom() && !green; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // The margins of 40 tell green from grey text and its smoothed edges: (40, 170, 80)
            // passes, while (130, 130, 130) is bright enough but has no lead over red or blue.
            green = pixel.green() > 120 && pixel.green() > pixel.red() + 40 && pixel.green() > pixel.blue() + 40;
          }
        }
        EXPECT_TRUE(green) << look.name;
      }
      EXPECT_TRUE(w.destination->styleSheet().contains(QString("rgba(%1,%2,%3,255)")
                                                           .arg(look.popupTint.red)
                                                           .arg(look.popupTint.green)
                                                           .arg(look.popupTint.blue)))
          << look.name;
      EXPECT_EQ(d.capabilityValues[1]->palette().color(QPalette::WindowText), ZYLStyle::secondary(d)) << look.name;
      EXPECT_EQ(d.metricValues[0]->text(), "59.9");
      // Neither the appearance nor the internet mode may alter the stored session data.
      EXPECT_EQ(d.snapshot, snapshot);
      if (!internet && look.appearance == HostAppearancePreference::dark) {
        d.presentStats();
        QTest::qWait(30);
        test::saveScreenshot(w.window.grab().toImage(), "host-dashboard-dark-local-stats");
        // The panel must be closed before the next pass, or its dimmed backdrop would cover the
        // points sampled there.
        d.closeStats();
      }
    }
  }
  apply(HostAppearancePreference::light);
  d.presentStats();
  QTest::qWait(30);
  test::saveScreenshot(w.window.grab().toImage(), "host-dashboard-light-internet-stats");
  // The panel stays open across this switch, so the second picture shows an open panel recoloured,
  // not one built dark.
  apply(HostAppearancePreference::dark);
  QTest::qWait(30);
  test::saveScreenshot(w.window.grab().toImage(), "host-dashboard-dark-internet-stats");
  d.closeStats();
}

TEST_F(HostDashboardViewTest, LongTextsEndInAnEllipsisAndKeepTheirWholeText) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  auto snapshot = w.streaming();
  // Parentheses are needed: braces would make a string of two characters. Forty wide letters
  // without a space overflow the labels.
  const std::string longName(40, 'W');
  snapshot.peer = "Living room " + longName + " end";
  snapshot.engine = "Streaming " + longName;
  snapshot.receiver = "Receiver " + longName + longName + longName + " end";
  snapshot.capabilities[0] = "libx264 " + longName;
  snapshot.connected = 1;
  d.update(snapshot);
  w.show();
  // The receiver label belongs to the panel, so the panel must be open before the table below
  // takes its pointer.
  d.presentStats();
  ASSERT_TRUE(d.statsReceiver);
  QTest::qWait(30);

  struct Case {
    const char* what;
    QLabel* label;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"peer, left-aligned", d.peer, snapshot.peer},
      {"engine, centred", d.engine, snapshot.engine},
      {"capability, right-aligned", d.capabilityValues[0], snapshot.capabilities[0]},
      {"receiver in the panel", d.statsReceiver, snapshot.receiver},
  };
  for (const auto& c : cases) {
    auto* eliding = dynamic_cast<ElidingLabel*>(c.label);
    ASSERT_NE(eliding, nullptr) << c.what;
    EXPECT_EQ(eliding->text().toStdString(), c.text) << c.what;
    const QString shown = eliding->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.what << ": " << shown.toStdString();
    // Without its last character, the ellipsis, the shown text must be a beginning of the whole
    // one, so nothing is dropped from the middle.
    EXPECT_TRUE(QString::fromStdString(c.text).startsWith(shown.chopped(1))) << c.what;
    EXPECT_LE(eliding->fontMetrics().horizontalAdvance(shown), eliding->width()) << c.what;

    // What it draws is what a plain label draws with the shortened text.
    QLabel plain(shown, eliding->parentWidget());
    // The plain label has the same parent and copies the frame, font, palette and alignment, so
    // the two images can differ just in how the text is drawn. It leaves the parent at the end of
    // each pass, before the screenshot is taken.
    plain.setGeometry(eliding->geometry());
    plain.setFont(eliding->font());
    plain.setPalette(eliding->palette());
    plain.setAlignment(eliding->alignment());
    plain.lower();
    plain.show();
    EXPECT_EQ(eliding->grab().toImage(), plain.grab().toImage()) << c.what;
  }
  test::saveScreenshot(w.window.grab().toImage(), "host-dashboard-long-texts");

  // A text that fits is drawn whole.
  auto* count = dynamic_cast<ElidingLabel*>(d.count);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->shownText(), "1 connected");
}

TEST_F(HostDashboardViewTest, EveryCapabilityAnswerFitsItsRowWhole) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  w.show();
  // The table includes an Indonesian answer, tested without switching the language, so row names
  // stay English. Row 2 is the tightest, since its answer must end before the Test button.
  const struct {
    std::size_t row;
    const char* text;
  } answers[] = {{1, "Not supported"}, {1, "Held while locked"}, {1, "Ditahan, terkunci"},
                 {2, "Not supported"}, {3, "No audio device"},   {3, "Unknown"}};
  for (const auto& answer : answers) {
    // Starts from a fresh snapshot each time, so one answer is changed at a time.
    auto snapshot = w.streaming();
    snapshot.capabilities[answer.row] = answer.text;
    d.update(snapshot);
    auto* value = dynamic_cast<ElidingLabel*>(d.capabilityValues[answer.row]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->shownText().toStdString(), answer.text) << "cut short";
  }
}

TEST_F(HostDashboardViewTest, OpenPanelFollowsAnAppearanceSwitch) {
  DashboardWindow w;
  auto& d = *w.dashboard;
  d.update(w.streaming());
  w.show();
  d.presentStats();
  ASSERT_TRUE(d.statsReceiver);
  QLabel* caption = nullptr;
  // `w.caption` does not reach the panel's labels, so they are searched from the overlay.
  for (auto* label : d.statsOverlay->findChildren<QLabel*>()) {
    if (label->text() == "Dropped frames") caption = label;
  }
  ASSERT_NE(caption, nullptr);
  auto* close = d.statsOverlay->findChild<QPushButton*>();
  ASSERT_NE(close, nullptr);
  const auto textColour = [](const QLabel* label) { return label->palette().color(QPalette::WindowText); };
  const QColor lightSecondary = ZYLStyle::secondary(d);
  EXPECT_EQ(textColour(d.statsReceiver), lightSecondary);
  const QString lightSheet = close->styleSheet();

  apply(HostAppearancePreference::dark);
  QTest::qWait(30);
  ASSERT_TRUE(d.statsOverlay);
  const QColor darkSecondary = ZYLStyle::secondary(d);
  // If both appearances had the same secondary colour, the comparisons below would pass without
  // any recolouring, so the test stops here.
  ASSERT_NE(darkSecondary, lightSecondary);
  EXPECT_EQ(textColour(d.statsReceiver), darkSecondary);
  EXPECT_EQ(textColour(caption), darkSecondary);
  // The close button's colour is written in its style sheet, not its palette, so the sheet must be
  // set again on a switch. 27, 39, 58 is the dark button colour the pixel test expects too.
  EXPECT_TRUE(close->styleSheet().contains("rgba(27,39,58,255)")) << close->styleSheet().toStdString();
  EXPECT_NE(close->styleSheet(), lightSheet);
  EXPECT_EQ(d.statsReceiver->text(), "Living room");

  apply(HostAppearancePreference::light);
  QTest::qWait(30);
  // Switching back shows that the open panel follows each change and not just the first.
  EXPECT_EQ(textColour(d.statsReceiver), lightSecondary);
  EXPECT_EQ(textColour(caption), lightSecondary);
  d.closeStats();
}

}  // namespace
}  // namespace zyl::host
