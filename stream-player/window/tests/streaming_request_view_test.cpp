// The streaming request view, the player's draft and the host's outgoing
// request panel on Qt's offscreen platform, with a start step the test
// answers and a main queue it drives; screenshots of each state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/local_outgoing_request_panel.hpp"
#include "stream-player/window/local_player_draft.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/tests/support/scripted_request_start.hpp"
#include "stream-player/window/streaming_request_view.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "tests/support/offscreen_application.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::player {
namespace {

using host::HostAppearancePreference;
using Direction = StreamingRequestDirection;

using window_test::saveScreenshot;
using window_test::showsText;
using window_test::tr;
using window_test::visibleButtons;

// Brings the widget's window up and active, so Escape reaches its shortcut.
void showActive(QWidget& widget) {
  widget.show();
  QApplication::setActiveWindow(widget.window());
  // The 30000 milliseconds are an upper limit, as the wait ends once the window is active. A
  // failed assertion leaves this helper only, and the calling test goes on with its own checks.
  ASSERT_TRUE(QTest::qWaitForWindowActive(widget.window(), 30000)) << "the window never became active";
}

class StreamingRequestViewTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget. A base constructor runs before the
  // members of a derived fixture, so a fixture that inherits this one may hold a QWidget as a
  // plain member.
  StreamingRequestViewTest() { test::OffscreenApplication::ensure(); }
  void SetUp() override {
    host::apply(HostAppearancePreference::light);
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
    PlayerStyle::registerFonts();
  }
  // The appearance applies beyond a single view, and several tests end in dark. Setting it back
  // keeps one test's choice from reaching the next.
  void TearDown() override { host::apply(HostAppearancePreference::light); }

  // Members are initialised before the constructor's body runs, so the variable is set before the
  // application is ensured and before `SetUp` registers the fonts.
  test::ScopedEnvironment buildBundle{"ZYL_BUNDLE_ROOT", std::string(ZYL_BUILD_ROOT)};
};

// The second value feeds the peer line, where the role of the other side is put in front of it:
// "Local" becomes "Host · Local" or "Player · Local", depending on the direction.
const StreamingRequestView::Content kContent{"Studio PC", "Local", "Layar 1 · 2560 × 1440", "1920 × 1080 · 60 fps",
                                             "id 6f2c…91ab · H.264, HEVC"};

TEST_F(StreamingRequestViewTest, EachDirectionShowsItsTextsAndButtonsInBothAppearances) {
  struct Case {
    Direction direction;
    const char* name;
    std::string title;
    std::string peerLine;
    std::vector<std::string> buttons;
    bool inputs;
  };
  // The button lists are compared in order, so each case fixes the sequence as well as the labels.
  // The local direction is the one without a button to send or accept, and its checkboxes are
  // hidden too.
  const Case cases[] = {
      {Direction::local, "local", tr("Connecting to Host"), "Host · Local", {tr("Batal")}, false},
      {Direction::player, "player", tr("Streaming request"), "Host · Local", {tr("Batal"), tr("Send request")}, true},
      {Direction::host, "host", tr("Streaming request"), "Player · Local", {tr("Batal"), tr("Send request")}, true},
      {Direction::incomingHost, "incoming-host", tr("Streaming request"), "Host · Local",
       {tr("Decline"), tr("Accept")}, true},
      {Direction::incomingPlayer, "incoming-player", tr("Streaming request"), "Player · Local",
       {tr("Decline"), tr("Accept")}, true},
  };
  for (const bool dark : {false, true}) {
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The last two fields are bit masks: the inputs on offer, then the inputs chosen. Here 7
      // offers checkboxes 0, 1 and 2, and 5 = 1 + 4 ticks the first and the third.
      StreamingRequestView view(kContent, {c.direction, false, false, "", 7, 5}, {});
      view.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(view.size(), QSize(640, 592));
      EXPECT_TRUE(showsText(view, c.title));
      EXPECT_TRUE(showsText(view, "Studio PC"));
      EXPECT_TRUE(showsText(view, c.peerLine));
      EXPECT_TRUE(showsText(view, kContent.source));
      EXPECT_EQ(visibleButtons(view), c.buttons);
      EXPECT_EQ(view.checkbox(0)->isVisibleTo(&view), c.inputs);
      saveScreenshot(view, std::string("streaming-request-") + c.name + (dark ? "-dark" : "-light"));
    }
  }
}

TEST_F(StreamingRequestViewTest, EmptySourceAndIdentityLeaveNoLineAndNoDetails) {
  StreamingRequestView full(kContent, {Direction::player, false, false, "", 7, 7}, {});
  StreamingRequestView bare({"Studio PC", "Local", "", "1920 × 1080", ""}, {Direction::player, false, false, "", 7, 7},
                            {});
  EXPECT_FALSE(showsText(bare, kContent.source));
  EXPECT_FALSE(showsText(bare, ""));  // no empty line in the card
  const auto details = [](const QWidget& view) {
    for (auto* button : view.findChildren<QAbstractButton*>()) {
      // `isVisibleTo` tells whether the button would appear once the view is shown. These views
      // are never shown, so `isVisible` would be false for both and could not tell them apart.
      if (button->text().toStdString() == tr("Detail dan kemampuan")) return button->isVisibleTo(&view);
    }
    return false;
  };
  EXPECT_TRUE(details(full));
  EXPECT_FALSE(details(bare));
  // The details start collapsed; opening shows the selectable identity.
  EXPECT_FALSE(showsText(full, kContent.identity));
  for (auto* button : full.findChildren<QAbstractButton*>()) {
    if (button->text().toStdString() == tr("Detail dan kemampuan")) button->click();
  }
  EXPECT_TRUE(showsText(full, kContent.identity));
}

TEST_F(StreamingRequestViewTest, CheckboxesWriteOnlyThroughTheBindingAndFollowTheFields) {
  std::vector<int> written;
  // The first callback receives the new mask. The other two, for sending and dismissing, are left
  // empty because this test presses neither button.
  StreamingRequestView view(kContent, {Direction::player, false, false, "", 3, 1},
                            {[&](int inputs) { written.push_back(inputs); }, {}, {}});
  EXPECT_TRUE(view.checkbox(0)->isChecked());
  EXPECT_FALSE(view.checkbox(2)->isEnabled()) << "not available";
  view.checkbox(1)->click();
  // Both clicks start from the given mask 1. Checkbox 1 adds 2 and reports 3, then checkbox 0
  // takes 1 away from the original 1 and reports 0. Had the view remembered the first click, the
  // second value would be 2.
  view.checkbox(0)->click();
  // The view keeps no state: each toggle starts from the fields it was given.
  EXPECT_EQ(written, (std::vector<int>{3, 0}));
  // New fields are put into the existing view, which is how a change reaches the checkboxes. The
  // mask is now 3, so checkbox 1 is ticked without having been clicked again.
  view.present({Direction::player, false, true, "", 3, 3});
  EXPECT_TRUE(view.checkbox(1)->isChecked());
  EXPECT_FALSE(view.checkbox(0)->isEnabled()) << "busy";
  EXPECT_FALSE(view.primaryButton()->isEnabled()) << "busy";
  EXPECT_TRUE(view.dismissButton()->isEnabled()) << "busy leaves the dismiss button";
}

TEST_F(StreamingRequestViewTest, EscapeTriggersTheDismissButtonInEveryState) {
  const StreamingRequestFields states[] = {
      {Direction::player, false, false, "", 7, 7},      {Direction::host, true, false, "", 7, 7},
      {Direction::incomingPlayer, false, false, "", 7, 7}, {Direction::incomingHost, false, true, "", 7, 7},
      {Direction::local, false, false, "boom", 7, 7},
  };
  for (const auto& fields : states) {
    int cancels = 0;
    int sends = 0;
    StreamingRequestView view(kContent, fields, {{}, [&] { ++sends; }, [&] { ++cancels; }});
    showActive(view);
    // The focus is given to a child control first, so Escape has to work as a shortcut of the
    // window and not just when the view itself has the focus.
    view.checkbox(0)->setFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1) << view.dismissButton()->text().toStdString();
    EXPECT_EQ(sends, 0);
  }
}

TEST_F(StreamingRequestViewTest, TheDraftAnswersNoneOrTheChosenMask) {
  struct Case {
    const char* what;
    int initial;
    std::vector<int> toggles;  // checkbox indices clicked
    bool send;
    bool escape;
    // No value means the request was dropped, while 0 means it was sent with no input chosen. The
    // two must stay distinct, because 0 is a valid answer.
    std::optional<int> answer;
  };
  // Clicking checkbox 1 takes 2 from 7 and answers 5; clicking checkbox 0 takes 1 from 1 and
  // answers 0. The Escape case makes the same change as the first of these, yet the changed mask
  // must not be reported.
  const Case cases[] = {
      {"Batal", 7, {}, false, false, std::nullopt},
      {"Escape", 7, {1}, false, true, std::nullopt},
      {"Send request", 7, {1}, true, false, 5},
      {"Send request with nothing chosen", 1, {0}, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is declared before the draft, whose callback holds a reference to it, so it
    // outlives the draft.
    std::vector<std::optional<int>> answers;
    LocalPlayerDraft draft({"Studio PC", "1920 × 1080 · 60 fps", "6f2c…91ab", 7,
                            [&](std::optional<int> mask) { answers.push_back(mask); }, c.initial});
    EXPECT_EQ(visibleButtons(draft), (std::vector<std::string>{tr("Batal"), tr("Send request")}));
    EXPECT_TRUE(showsText(draft, "Host · Local"));
    for (const int index : c.toggles) draft.view().checkbox(static_cast<std::size_t>(index))->click();
    if (c.escape) {
      showActive(draft);
      QTest::keyClick(&draft, Qt::Key_Escape);
    } else if (c.send) {
      draft.view().primaryButton()->click();
    } else {
      draft.view().dismissButton()->click();
    }
    // The size is checked before the first element is read, and it also shows that one action
    // gives exactly one answer.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], c.answer);
  }
}

class LocalOutgoingRequestPanelTest : public StreamingRequestViewTest {
 protected:
  void SetUp() override {
    // The base setup goes first so that the appearance, language and fonts are in place before the
    // parent window is shown.
    StreamingRequestViewTest::SetUp();
    parent.resize(900, 700);
    parent.show();
  }
  // The panel is handed a pointer to the fixture's `parent`. Tests keep the returned owner in a
  // local variable, so the panel is gone before that widget is destroyed. The scripted step takes
  // the place of a real request and records each call.
  std::unique_ptr<LocalOutgoingRequestPanel> open(bool sendNow, int available = 7) {
    return std::make_unique<LocalOutgoingRequestPanel>(destination, "Layar 1", "", available, sendNow, &parent,
                                                       start.step());
  }

  // The queue is declared first, so it is built before the parent widget and the scripted start,
  // and destroyed after them.
  platform::TestMainQueue main;
  QWidget parent;
  host::ZYLHostDestination destination{"player-1", "Ruang Tamu", "127.0.0.1", 28001, true};
  ScriptedRequestStart start;
};

TEST_F(LocalOutgoingRequestPanelTest, ReadySendsOnceAndClosesOnSuccess) {
  auto panel = open(false);
  EXPECT_EQ(panel->windowTitle().toStdString(), tr("Streaming request"));
  EXPECT_EQ(panel->size(), QSize(640, 592));
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(visibleButtons(*panel), (std::vector<std::string>{tr("Batal"), tr("Send request")}));
  EXPECT_TRUE(showsText(*panel, "Player · Local"));
  EXPECT_TRUE(showsText(*panel, "Layar 1"));
  saveScreenshot(*panel, std::string("outgoing-request-ready-light"));
  auto& view = panel->content().view();
  // A panel starts with every available input chosen, so clicking checkbox 2 takes 4 from 7 and
  // the request must carry 3.
  view.checkbox(2)->click();
  view.primaryButton()->click();
  // The second press comes after the request has gone out and before it is answered. It must not
  // start another one, which the call count below confirms.
  view.primaryButton()->click();
  ASSERT_EQ(start.calls.size(), 1u);
  EXPECT_EQ(start.calls[0].inputs, 3);
  EXPECT_EQ(start.calls[0].fence, panel->fence());
  EXPECT_EQ(visibleButtons(*panel), (std::vector<std::string>{tr("Cancel request")}));
  EXPECT_TRUE(showsText(*panel, tr("Waiting for") + " Ruang Tamu"));
  EXPECT_FALSE(view.checkbox(0)->isEnabled());
  // A null exception pointer stands for success. The queue is run afterwards so that whatever the
  // completion posted there has been handled before the panel is checked.
  start.calls[0].completion(nullptr);
  main.runPending();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panel->fence()->current());
}

TEST_F(LocalOutgoingRequestPanelTest, SendNowWaitsFromTheFirstFrameAndCancelEndsAtOnce) {
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "late success" : "late failure");
    // The scripted start belongs to the fixture and lives through both passes, so its calls are
    // cleared to make index 0 the request of this pass.
    start.calls.clear();
    auto panel = open(true, 5);
    ASSERT_EQ(start.calls.size(), 1u) << "sent when shown";
    EXPECT_EQ(start.calls[0].inputs, 5);
    EXPECT_EQ(visibleButtons(*panel), (std::vector<std::string>{tr("Cancel request")}));
    if (succeeds) saveScreenshot(*panel, "outgoing-request-sending-light");
    panel->content().view().dismissButton()->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(start.calls[0].fence->current()) << "the request operation is told to give up";
    // The answer arrives after the cancel, once as a success and once as a failure. Neither may
    // bring the panel back, and the failure must not leave a message behind.
    start.calls[0].completion(succeeds ? nullptr
                                       : std::make_exception_ptr(std::runtime_error("request_ended")));
    main.runPending();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->content().controller().message().empty());
    // Nothing starts after finish().
    panel->content().controller().send();
    EXPECT_EQ(start.calls.size(), 1u);
  }
}

TEST_F(LocalOutgoingRequestPanelTest, AFailureShowsItsTextAndOnlyTutup) {
  for (const bool dark : {false, true}) {
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    start.calls.clear();
    auto panel = open(true);
    ASSERT_EQ(start.calls.size(), 1u);
    if (dark) saveScreenshot(*panel, "outgoing-request-sending-dark");
    // The text of the exception is what the panel shows, so the message must reach the user
    // unchanged. Unlike a success, a failure keeps the panel open until it is dismissed.
    start.calls[0].completion(std::make_exception_ptr(std::runtime_error("Perangkat menolak permintaan")));
    main.runPending();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(showsText(*panel, "Perangkat menolak permintaan"));
    EXPECT_EQ(visibleButtons(*panel), (std::vector<std::string>{tr("Tutup")}));
    auto& view = panel->content().view();
    EXPECT_TRUE(view.checkbox(1)->isEnabled()) << "the inputs stay editable";
    view.checkbox(1)->click();
    // Clicking checkbox 1 takes 2 from 7. The controller holds the result, since the view itself
    // keeps no mask between clicks.
    EXPECT_EQ(panel->content().controller().inputs(), 5);
    saveScreenshot(*panel, std::string("outgoing-request-failed-") + (dark ? "dark" : "light"));
    view.dismissButton()->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(start.calls.size(), 1u);
  }
  // The loop above photographs the sending and failed states in dark, so the ready state gets a
  // panel of its own that sends nothing. The base fixture's `TearDown` restores the light
  // appearance.
  host::apply(HostAppearancePreference::dark);
  auto ready = open(false);
  saveScreenshot(*ready, "outgoing-request-ready-dark");
}

TEST_F(LocalOutgoingRequestPanelTest, TheCloseButtonAndEscapeFinishLikeTheDismissButton) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "close button");
    start.calls.clear();
    auto panel = open(true);
    ASSERT_EQ(start.calls.size(), 1u);
    if (escape) {
      showActive(*panel);
      QTest::keyClick(panel.get(), Qt::Key_Escape);
    } else {
      // `close()` returns false when the widget does not accept the close event. The panel still
      // has to vanish, so it must hide as part of its own finish, the same way Escape ends it.
      EXPECT_FALSE(panel->close()) << "the system never closes the window itself";
    }
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->fence()->current());
    // The request is answered only after the panel has finished, so this late success has to be
    // ignored without a message, whichever way the panel was closed.
    start.calls[0].completion(nullptr);
    main.runPending();
    EXPECT_TRUE(panel->content().controller().message().empty());
  }
}

}  // namespace
}  // namespace zyl::player
