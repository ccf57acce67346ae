/*
 * Puts a ZYLMobileRootView into a bare window and compares what it shows with what it reports
 * back. A test builds a presentation, hands it to make(), shows the window, then mixes clicks and
 * keys with publish(), which gives the view a new presentation as a coordinator would. The view's
 * callbacks come from recorded() and append strings to calls_. take() returns that log and empties
 * it, so an expectation covers what happened since the previous take(). Results of an input can
 * sit in the test queue or in Qt's event queue, so settle() has to run before widgets or the log
 * are read.
 */
#include "stream-ui/screens/mobile_root_view.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "stream-ui/dashboards/host_dashboard.hpp"
#include "stream-ui/dashboards/player_dashboard.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/logo.hpp"
#include "stream-ui/look/role_selector.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/screens/camera_consent_sheet.hpp"
#include "stream-ui/screens/host_benchmark_section.hpp"
#include "stream-ui/screens/host_configuration_sheet.hpp"
#include "stream-ui/screens/launch_mode_sheet.hpp"
#include "stream-ui/screens/screen_sheet.hpp"
#include "stream-ui/screens/steam_library_view.hpp"
#include "stream-ui/screens/streaming_main_card.hpp"
#include "stream-ui/screens/streaming_session_view.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/settings_sheet.hpp"
#include "stream-ui/settings/trusted_devices_view.hpp"
#include "stream-ui/sheets/notice_alert.hpp"
#include "stream-ui/sheets/pairing_sheet.hpp"
#include "stream-ui/sheets/sheet_button.hpp"

namespace zyl::ui {
namespace {

using test::PresentationFixture;
using Calls = std::vector<std::string>;
using enum ZYLConnectionNoticeKind;

// Holds one window at a time. Calling make() again replaces the window and destroys the previous
// view with it, so pointers taken from an earlier make() must not be used afterwards.
class MobileRootView : public test::LookFixture {
 protected:
  // The callbacks capture this fixture, so the view holding them has to be destroyed before calls_
  // is. Arguments are joined with colons after the action's name, which lets a test compare order
  // and arguments in a single vector comparison.
  ZYLMobileRootActions recorded() {
    ZYLMobileRootActions a;
    a.refresh = [this] { calls_.push_back("refresh"); };
    a.pairDevice = [this](const ZYLDevicePresentation& d, const std::string& code) {
      calls_.push_back("pairDevice:" + d.id() + ":" + code);
    };
    a.cancelPairing = [this] { calls_.push_back("cancelPairing"); };
    // Starting the device tab-9 on its desktop without a game logs "launch:tab-9:desktop:none". A
    // mode other than desktop is logged as steam.
    a.launch = [this](const ZYLDevicePresentation& d, ZYLLaunchMode mode,
                      const std::optional<ZYLSteamGamePresentation>& game) {
      calls_.push_back("launch:" + d.id() + ":" + (mode == ZYLLaunchMode::desktop ? "desktop" : "steam") + ":" +
                       (game ? game->id() : "none"));
    };
    a.loadSteamGames = [this](const ZYLDevicePresentation& d) { calls_.push_back("loadSteamGames:" + d.id()); };
    a.stop = [this] { calls_.push_back("stop"); };
    a.roleChanged = [this](ZYLUIRole role) { calls_.push_back("roleChanged:" + std::string(role.rawValue())); };
    a.acceptConnectionNotice = [this](const ZYLConnectionNotice& n) { calls_.push_back("accept:" + n.id()); };
    a.rejectConnectionNotice = [this](const ZYLConnectionNotice& n) { calls_.push_back("reject:" + n.id()); };
    a.revokeTrustedDevice = [this](const ZYLTrustedDevicePresentation& d) { calls_.push_back("revoke:" + d.id()); };
    // Set but not logged: a call to it would not appear in take().
    a.setTrustedHostAutoJoin = [](const ZYLTrustedDevicePresentation&, bool) {};
    a.approveCameraInvitation = [this](bool remember) {
      calls_.push_back(std::string("approveCamera:") + (remember ? "remember" : "once"));
    };
    a.rejectCameraInvitation = [this] { calls_.push_back("rejectCamera"); };
    return a;
  }
  // Needs to run before show(), publish() or a use of view_. The presentation is taken by value,
  // so a test can go on editing its own copy and the view sees the edits after a publish().
  ZYLMobileRootView* make(ZYLDashboardPresentation presentation, ZYLUIRole role = ZYLUIRole::player,
                          bool settings = false) {
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle("ZYL Stream");
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; addWidget() below gives it to window_, which then owns and deletes
    // it.
    view_ = new ZYLMobileRootView(std::move(presentation), ZYLVideoDisplay::create(), role, settings, recorded());
    layout->addWidget(view_);
    return view_;
  }
  // The picture is grabbed before settle(), so a sheet or alert that opens from queued work is
  // there when this returns but may be absent from the returned image.
  QImage show(QSize size) {
    const QImage shot = test::showAndGrab(*window_, size);
    settle();
    return shot;
  }
  // A queued task can post Qt events and an event handler can queue another task, so a single pass
  // could stop halfway. Three rounds follow such a chain a few steps, and the fixed count ends
  // even if something keeps posting.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      queue_.runPending();
      QApplication::processEvents();
    }
  }
  void publish(ZYLDashboardPresentation presentation) {
    view_->apply(std::move(presentation));
    settle();
  }
  // Leaves calls_ empty, so a second take() in a row returns an empty list.
  Calls take() { return std::exchange(calls_, {}); }

  // The window goes first, while calls_ and queue_ are still alive for callbacks or tasks fired
  // during its destruction. Events posted by that destruction are then delivered here instead of
  // in the next test.
  void TearDown() override {
    window_.reset();
    QApplication::processEvents();
  }

  // Declared before window_, so it exists before a view is built and is destroyed after it.
  platform::TestMainQueue queue_;
  std::unique_ptr<QWidget> window_;
  // Not owned: it points into window_ and dangles once that is reset.
  ZYLMobileRootView* view_ = nullptr;
  // Members are destroyed in reverse order, so this would go before window_. Resetting the window
  // in TearDown() keeps the recording callbacks from outliving the vector they write to.
  Calls calls_;
};

// The cases isolate what decides the arrangement. 600 by 419 and 600 by 420 sit on both sides of
// the height at which the narrow header's padding changes from 8 to 24. The accessibility case
// keeps the wide case's 1024 by 768 and changes just the text size, which is enough to make the
// header narrow.
TEST_F(MobileRootView, TheHeaderTakesTheWideOrTheNarrowArrangement) {
  const struct {
    const char* name;
    QSize size;
    ZYLTextSize textSize;
    bool wide;
    int mark;
    int vertical;  // the narrow header's top padding
  } cases[] = {
      {"wide", {1024, 768}, kDefaultTextSize, true, 40, 0},
      {"narrow", {600, 900}, kDefaultTextSize, false, 38, 24},
      {"narrow short", {600, 419}, kDefaultTextSize, false, 38, 8},
      {"narrow at 420", {600, 420}, kDefaultTextSize, false, 38, 24},
      {"accessibility", {1024, 768}, ZYLTextSize::accessibility2, false, 38, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* view = make(PresentationFixture().withDevices());
    // Set on the window before it is first shown, so the first layout already uses the case's text
    // size.
    setClientEnvironment(window_.get(), ZYLClientEnvironment(c.textSize, false));
    show(c.size);
    EXPECT_EQ(view->sizeClass().landscape, c.wide);
    EXPECT_EQ(view->logoMark()->size(), QSize(c.mark, c.mark));
    EXPECT_EQ(view->settingsButton()->size(), QSize(44, 44));
    EXPECT_EQ(view->rule()->height(), 1);
    EXPECT_EQ(view->rule()->width(), view->width());
    // QRect::bottom() and right() name the last pixel inside the rectangle, not the one after it.
    // Hence the + 1 here and the - 1 in the margin checks below.
    EXPECT_EQ(view->rule()->y(), view->header()->geometry().bottom() + 1) << "the rule lies right under the header";
    const auto mark = view->logoMark()->geometry();
    const auto selector = view->roleSelector()->geometry();
    if (c.wide) {
      EXPECT_EQ(selector.width(), 290);
      EXPECT_GE(view->header()->height(), 74);
      EXPECT_EQ(mark.x(), 24);
      // In a header 1024 wide the button's last column is 1024 - 24 - 1 = 999, so it covers
      // columns 956 to 999 and leaves 24 free.
      EXPECT_EQ(view->settingsButton()->geometry().right(), view->header()->width() - 24 - 1);
      // The label's own geometry is relative to the box that holds it, so the box is what gets
      // compared with the selector.
      EXPECT_LT(view->nameLabel()->parentWidget()->geometry().right(), selector.x());
    } else {
      EXPECT_EQ(mark.x(), 16);
      // The row's tallest child starts at the top padding.
      const int rowTop = std::min({mark.y(), view->nameLabel()->parentWidget()->y(), view->settingsButton()->y()});
      EXPECT_EQ(rowTop, c.vertical);
      EXPECT_EQ(selector.x(), 16);
      // 16 pixels on both sides: 568 in the 600 wide window, 992 in the accessibility case.
      EXPECT_EQ(selector.width(), view->header()->width() - 32) << "the selector takes the column's width";
      EXPECT_GT(selector.y(), mark.bottom());
      // Height - 1 is the header's last row, so the difference is the number of free rows under
      // the selector. It has to equal the top padding, 8 in the short window and 24 in the other
      // narrow cases.
      EXPECT_EQ(view->header()->height() - 1 - selector.bottom(), c.vertical);
    }
    ASSERT_NE(view->playerDashboard(), nullptr);
    EXPECT_EQ(view->playerDashboard()->y(), view->rule()->y() + 1);
  }
}

// A new view is built per language, after language() has been set, so its texts are created in
// that language. The presentation is reused unchanged, which is why name, network label and
// version must read the same in both passes.
TEST_F(MobileRootView, TheIdentityAndTheSettingsButtonFollowRoleAndLanguage) {
  auto presentation = PresentationFixture().withDevices().record();
  presentation.deviceName = "Lab Tablet";
  presentation.networkLabel = "10.0.0.5";
  presentation.version = "1.4.0";
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    auto* view = make(presentation);
    show(QSize(1024, 768));
    EXPECT_EQ(view->nameLabel()->text(), "Lab Tablet");
    EXPECT_EQ(view->networkLabel()->text(), "10.0.0.5 \u00b7 v1.4.0");
    EXPECT_EQ(view->nameLabel()->font().pixelSize(), 22);
    EXPECT_EQ(view->networkLabel()->font().pixelSize(), 12);
    EXPECT_EQ(view->settingsButton()->accessibleName(), indonesian ? "Pengaturan Player" : "Player Settings");
    // This take() also empties the log, so the check after the switch sees the host's report
    // alone.
    EXPECT_EQ(take(), (Calls{"roleChanged:player"})) << "reported once at first show";
    view->roleSelector()->segment(1)->click();
    settle();
    EXPECT_EQ(view->settingsButton()->accessibleName(), indonesian ? "Pengaturan Host" : "Host Settings");
    // The dashboard of the role left behind is gone from the view, not merely hidden, so a pointer
    // to it must not be kept across a role switch.
    EXPECT_EQ(view->playerDashboard(), nullptr);
    ASSERT_NE(view->hostDashboard(), nullptr);
    EXPECT_EQ(view->trustedDevicesButton()->parentWidget()->window(), window_.get());
    EXPECT_TRUE(view->hostDashboard()->isAncestorOf(view->trustedDevicesButton())) << "the one button moved along";
    EXPECT_EQ(take(), (Calls{"roleChanged:host"}));
  }
}

TEST_F(MobileRootView, EachNoticeButtonAnswersOnlyThroughItsActionAndClearsTheNotice) {
  const struct {
    ZYLConnectionNoticeKind kind;
    // The outer size is the number of buttons the alert must have. The single empty entry of
    // failed and latency therefore means one button that calls nothing, and the inner loop still
    // presses it.
    std::vector<Calls> pressed;  // per button, in the alert's order
  } cases[] = {
      {connecting, {{"reject:n"}}},
      {pairingApproval, {{"reject:n"}, {"accept:n"}}},
      {identityChanged, {{"reject:n"}, {"accept:n"}}},
      {resolutionAdjusted, {{"reject:n"}, {"accept:n"}}},
      {failed, {{}}},
      {latency, {{}}},
  };
  for (const auto& c : cases) {
    // Pressing a button uses the notice up, so a new view is made for the next button.
    for (std::size_t button = 0; button < c.pressed.size(); ++button) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " button " + std::to_string(button));
      auto* view = make(PresentationFixture().withNotice(c.kind, "n"));
      show(QSize(1024, 768));
      // Drops the role report made at first show, so the comparison after the click holds the
      // button's calls alone. Other tests here call take() after show() for the same reason.
      take();
      ASSERT_NE(view->noticeAlert(), nullptr) << "a pending notice shows at once";
      ASSERT_EQ(view->noticeAlert()->buttonWidgets().size(), c.pressed.size());
      view->noticeAlert()->buttonWidgets()[button]->click();
      settle();
      EXPECT_EQ(take(), c.pressed[button]);
      EXPECT_FALSE(view->model().connectionNotice());
      EXPECT_EQ(view->noticeAlert(), nullptr);
      // The presentation differs by its devices while the notice keeps its kind and id, as when
      // the coordinator publishes again before it has handled the answer. The view has to remember
      // that this notice was dealt with, or the alert would come back.
      publish(PresentationFixture().withNotice(c.kind, "n").withDevices());
      EXPECT_EQ(view->noticeAlert(), nullptr) << "the same notice is not shown again";
    }
  }
}

// An alert can go because the user pressed a button or because a publish replaced or withdrew it.
// The second way must not call reject or accept, or a pairing would be decided without the user
// having answered.
TEST_F(MobileRootView, ANewerNoticeReplacesTheOpenAlertWithoutAnsweringIt) {
  auto* view = make(PresentationFixture().withNotice(pairingApproval, "first"));
  show(QSize(1024, 768));
  take();
  publish(PresentationFixture().withNotice(identityChanged, "second"));
  ASSERT_NE(view->noticeAlert(), nullptr);
  EXPECT_EQ(view->noticeAlert()->notice().id(), "second");
  EXPECT_TRUE(take().empty()) << "the replaced alert answered nothing";
  publish(PresentationFixture());
  EXPECT_EQ(view->noticeAlert(), nullptr) << "withdrawn by the coordinator";
  EXPECT_TRUE(take().empty());
}

// Walks through the ways the sheet can go: its Cancel button, Escape, and the coordinator clearing
// the device id. The first two must call cancelPairing once, the last must call nothing, since
// there is no attempt left to cancel.
TEST_F(MobileRootView, ThePairingSheetCancelsOnlyWhileTheCoordinatorWaitsForACode) {
  auto presentation = PresentationFixture().withDevices().record();
  presentation.pairingCodeDeviceID = "mac-2";
  auto* view = make(presentation);
  show(QSize(1024, 768));
  take();
  ASSERT_NE(view->pairingDialog(), nullptr);
  EXPECT_TRUE(view->pairingDialog()->isVisible());
  EXPECT_EQ(view->pairingDialog()->height(), 330);
  EXPECT_EQ(view->pairingDialog()->windowModality(), Qt::WindowModal);
  view->pairingSheet()->cancelButton()->click();
  settle();
  EXPECT_EQ(take(), (Calls{"cancelPairing"}));
  // The presentation still names mac-2 here, so the dialog closes by the user's choice without
  // waiting for a publish.
  EXPECT_EQ(view->pairingDialog(), nullptr);

  // Opened again by a new attempt; Escape while the coordinator waits cancels.
  presentation.pairingCodeDeviceID = "desk-1";
  // Carries a different device id from the cancelled attempt, and that opens a new dialog.
  publish(presentation);
  ASSERT_NE(view->pairingDialog(), nullptr);
  QTest::keyClick(view->pairingDialog(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(take(), (Calls{"cancelPairing"}));

  // The coordinator finished: the sheet goes and nothing is called.
  presentation.pairingCodeDeviceID = "linux-3";
  publish(presentation);
  ASSERT_NE(view->pairingDialog(), nullptr);
  // No key or button is involved this time: the id becomes empty and the publish alone closes the
  // dialog.
  presentation.pairingCodeDeviceID.reset();
  publish(presentation);
  EXPECT_EQ(view->pairingDialog(), nullptr);
  EXPECT_TRUE(take().empty());

  presentation.pairingCodeDeviceID = "nobody";
  publish(presentation);
  EXPECT_EQ(view->pairingDialog(), nullptr) << "an id naming no device opens nothing";
}

TEST_F(MobileRootView, ThePairingSheetKeepsItsCodeAcrossPublishesAndSubmitsIt) {
  auto presentation = PresentationFixture().withDevices().record();
  presentation.pairingCodeDeviceID = "mac-2";
  auto* view = make(presentation);
  show(QSize(1024, 768));
  take();
  ASSERT_NE(view->pairingSheet(), nullptr);
  // Typed before the publish below, which brings an error message. The sheet has to be updated in
  // place, because rebuilding it would lose the four characters.
  QTest::keyClicks(view->pairingSheet()->field(), "AB3D");
  presentation.pairingErrorMessage = "Wrong code";
  publish(presentation);
  EXPECT_EQ(view->pairingSheet()->code(), "AB3D");
  EXPECT_EQ(view->pairingSheet()->errorLabel()->text(), "Wrong code");
  view->pairingSheet()->connectButton()->click();
  settle();
  // The device id comes from the presentation and the code from the field, so both reach the
  // coordinator in one call.
  EXPECT_EQ(take(), (Calls{"pairDevice:mac-2:AB3D"}));
  EXPECT_NE(view->pairingDialog(), nullptr) << "open until the coordinator clears its device";
}

TEST_F(MobileRootView, TheTrustedDevicesSheetListsTheRolesDevicesAndCancelCloses) {
  auto presentation = PresentationFixture().withTrustedDevices().record();
  core::ZYLLocalTrustRecord hostPair;
  hostPair.id = "host-pair";
  hostPair.localRole = core::ZYLLocalRole::host;
  // Adds a pair whose local role is host to the fixture's own trusted devices, so both roles are
  // tried against a mixed list.
  presentation.trustedDevices.emplace_back("host-pair", "Paired host", "Today", hostPair);
  for (const ZYLUIRole role : {ZYLUIRole(ZYLUIRole::player), ZYLUIRole(ZYLUIRole::host)}) {
    auto* view = make(presentation, role);
    show(QSize(1024, 768));
    view->trustedDevicesButton()->click();
    settle();
    ASSERT_NE(view->trustedDevicesSheet(), nullptr);
    EXPECT_TRUE(view->trustedDevicesSheet()->isVisible());
    const auto& inputs = view->trustedDevicesView()->screen().inputs();
    // The same count holds for both roles. What differs is the pair of checks below: the player's
    // screen includes the internet part and gets an auto-join handler, the host's gets neither.
    EXPECT_EQ(inputs.devices.size(), 3u);
    EXPECT_EQ(inputs.includesInternet, role == ZYLUIRole::player);
    // The conversion to bool asks whether a handler was handed over, without calling it.
    EXPECT_EQ(static_cast<bool>(inputs.setAutoJoin), role == ZYLUIRole::player);
    // Found by object name, so renaming the button makes this null, and the assertion stops the
    // test before the click would use it.
    auto* cancel = view->trustedDevicesSheet()->findChild<QPushButton*>("zyl.root.trustedDevicesCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    settle();
    EXPECT_EQ(view->trustedDevicesSheet(), nullptr);
    // The model's flag has to fall together with the widget, or the sheet would still count as
    // presented after it is gone.
    EXPECT_FALSE(view->model().trustedDevicesPresented());
  }
}

// The stream starts while the settings are open, so the session is held back. Closing the settings
// presents it with no further publish, which shows that the view remembers the waiting stream.
TEST_F(MobileRootView, ThePlayersSettingsOpenFromTheButtonAndTheirClosingReleasesTheSession) {
  auto* view = make(PresentationFixture().withDevices());
  show(QSize(1024, 768));
  view->settingsButton()->click();
  settle();
  ASSERT_NE(view->settingsSheet(), nullptr);
  EXPECT_TRUE(view->settingsSheet()->isVisible());
  auto streaming = PresentationFixture().withDevices().record();
  streaming.streaming = true;
  publish(streaming);
  EXPECT_FALSE(view->model().sessionPresented());
  // QDialog::reject() is also what Escape triggers, so this stands for the user dismissing the
  // sheet.
  view->settingsSheet()->reject();
  settle();
  EXPECT_EQ(view->settingsSheet(), nullptr);
  EXPECT_TRUE(view->model().sessionPresented());
}

TEST_F(MobileRootView, TheCameraSheetClosesOnlyThroughItsButtons) {
  auto presentation = PresentationFixture().record();
  presentation.cameraInvitation = core::ZYLCameraInvitation{};
  // The later part of the test changes nothing but this token to make a new invitation, so the
  // token is what tells one invitation from the next.
  presentation.cameraInvitation->token = std::string(32, 'a');
  presentation.cameraInvitation->hostName = "Studio";
  presentation.cameraInvitation->fingerprint = std::string(64, 'f');
  auto* view = make(presentation);
  show(QSize(1024, 768));
  take();
  auto* sheet = view->cameraConsentSheet();
  ASSERT_NE(sheet, nullptr) << "a pending invitation shows at once";
  EXPECT_EQ(sheet->height(), 470);
  QTest::keyClick(sheet, Qt::Key_Escape);
  // A second way out besides Escape: a key press and a close event reach a dialog by different
  // paths, so both are tried. The sheet survives them, which keeps the local pointer valid for the
  // checks that follow.
  sheet->close();
  settle();
  EXPECT_TRUE(sheet->isVisible()) << "neither Escape nor the close control dismisses it";
  EXPECT_TRUE(take().empty());
  sheet->shareButton()->click();
  settle();
  // Logged as "once" because the approval arrived with remember false; nothing in the test asked
  // for it to be remembered.
  EXPECT_EQ(take(), (Calls{"approveCamera:once"}));
  // Asks the view again instead of using the local pointer, since the sheet may have been deleted
  // by now.
  EXPECT_EQ(view->cameraConsentSheet(), nullptr);

  presentation.cameraInvitation->token = std::string(32, 'b');
  publish(presentation);
  ASSERT_NE(view->cameraConsentSheet(), nullptr) << "a new invitation asks again";
  view->cameraConsentSheet()->denyButton()->click();
  settle();
  EXPECT_EQ(take(), (Calls{"rejectCamera"}));
  EXPECT_EQ(view->cameraConsentSheet(), nullptr);
}

// The counterpart of the player's settings test: a stream also starts behind the open sheet, but
// closing it presents no session in the host role.
TEST_F(MobileRootView, TheHostRolesSettingsAreTheHostSheetAndItsCancelDismisses) {
  auto* view = make(PresentationFixture().withDevices(), ZYLUIRole::host);
  show(QSize(1024, 768));
  view->settingsButton()->click();
  settle();
  EXPECT_EQ(view->settingsSheet(), nullptr);
  ASSERT_NE(view->hostSettingsSheet(), nullptr);
  EXPECT_TRUE(view->hostSettingsSheet()->isVisible());
  auto streaming = PresentationFixture().withDevices().record();
  streaming.streaming = true;
  publish(streaming);
  view->hostSettingsSheet()->cancelButton()->click();
  settle();
  EXPECT_EQ(view->hostSettingsSheet(), nullptr);
  EXPECT_FALSE(view->model().settingsPresented());
  EXPECT_FALSE(view->model().sessionPresented()) << "the host never gets the session by itself";
}

TEST_F(MobileRootView, TheSelectedAndroidHostOpensTheLaunchSheetWhoseDesktopRowLaunchesIt) {
  // The selection names tab-9 before the device is added below; both are in place by the time
  // make() gets the presentation.
  auto presentation = PresentationFixture().withDevices().selecting("tab-9").record();
  presentation.devices.emplace_back("tab-9", "Galaxy Tab", "192.168.1.30", ZYLDevicePlatform::android,
                                    ZYLDeviceState::online, true, false);
  auto* view = make(presentation);
  show(QSize(1024, 768));
  take();
  // Selects through the model, not through a card. Selecting alone has to load the device's games
  // and open the sheet, as the next checks show.
  view->model().select(presentation.devices.back());
  settle();
  EXPECT_EQ(take(), (Calls{"loadSteamGames:tab-9"}));
  ASSERT_NE(view->launchModeSheet(), nullptr);
  EXPECT_TRUE(view->launchModeDialog()->isVisible());
  QTest::mouseClick(view->launchModeSheet()->desktopRow(), Qt::LeftButton);
  settle();
  EXPECT_EQ(take(), (Calls{"launch:tab-9:desktop:none"}));
  EXPECT_EQ(view->launchModeDialog(), nullptr) << "the sheet closed itself";
  // The launch also clears the model's device, without which the sheet would still count as
  // wanted.
  EXPECT_FALSE(view->model().launchDevice());
}

TEST_F(MobileRootView, TheSessionSheetFollowsStreamingAndItsStopReachesTheCoordinator) {
  auto presentation = PresentationFixture().withDevices().selecting("desk-1").record();
  auto* view = make(presentation);
  show(QSize(1024, 768));
  take();
  presentation.streaming = true;
  publish(presentation);
  ASSERT_NE(view->sessionView(), nullptr);
  EXPECT_TRUE(view->sessionDialog()->isVisible());
  ASSERT_NE(view->sessionView()->card(), nullptr);
  // QString::indexOf() gives -1 when the text is absent, so this asks for the name somewhere in
  // the title, whatever words stand around it.
  EXPECT_NE(view->sessionView()->card()->titleLabel()->text().indexOf("Studio PC"), -1)
      << view->sessionView()->card()->titleLabel()->text().toStdString();
  QTest::mouseClick(view->sessionView()->stopButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(take(), (Calls{"stop"}));
  // Stop only passes the request on; the test then plays the coordinator and ends the stream, and
  // that publish is what the closing check relies on.
  presentation.streaming = false;
  publish(presentation);
  EXPECT_EQ(view->sessionDialog(), nullptr) << "the stream's end closes the sheet";
  EXPECT_FALSE(view->model().sessionPresented());
}

// Saves the root in both roles, sizes and languages, then the pairing sheet and the notice alert.
// Beyond the presence of those two, it checks that the files could be written, not what they look
// like.
TEST_F(MobileRootView, Pictures) {
  auto presentation = PresentationFixture().withDevices().withTrustedDevices().record();
  presentation.deviceName = "Lab Tablet";
  presentation.networkLabel = "192.168.1.40";
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    for (const ZYLUIRole role : {ZYLUIRole(ZYLUIRole::player), ZYLUIRole(ZYLUIRole::host)}) {
      for (const auto& [name, size] : {std::pair<std::string, QSize>{"wide", {1024, 768}}, {"narrow", {600, 900}}}) {
        make(presentation, role);
        const auto shot = show(size);
        EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR,
                                         "root-" + std::string(role.rawValue()) + "-" + name + suffix()));
      }
    }
    // A copy, so the pairing id does not leak into the root pictures of the second language.
    auto pairing = presentation;
    pairing.pairingCodeDeviceID = "mac-2";
    auto* view = make(pairing);
    show(QSize(1024, 768));
    ASSERT_NE(view->pairingDialog(), nullptr);
    // The dialog is a window of its own and would be missing from a grab of the root, so it is
    // grabbed directly.
    EXPECT_TRUE(test::saveScreenshot(view->pairingDialog()->grab().toImage(), ZYL_SCREENSHOT_DIR,
                                     "root-pairing-sheet" + suffix()));
    view = make(PresentationFixture().withNotice(pairingApproval, "n"));
    show(QSize(1024, 768));
    ASSERT_NE(view->noticeAlert(), nullptr);
    EXPECT_TRUE(test::saveScreenshot(view->noticeAlert()->grab().toImage(), ZYL_SCREENSHOT_DIR,
                                     "root-notice-alert" + suffix()));
  }
}

}  // namespace
}  // namespace zyl::ui
