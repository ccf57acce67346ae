/*
 * Drives the host's main window controller against a scripted service and checks what its widgets,
 * timer and notification handlers do. Each controller comes from make(); a test then calls the
 * callbacks the controller put on the shared service, or types and clicks, and reads the outcome
 * from the controller's own fields. Passing true to make() selects review mode, which has no
 * refresh timer and starts no device search, so it suits tests that need a still window. Work the
 * controller leaves to the event loop shows only after settle() has turned that loop. The
 * interface language is shared by all controllers, so it is selected before one is built.
 */
#include "stream-host/window/host_window_controller.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <thread>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

using test::ScriptedHostService;

class HostWindowControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before the first widget, so this comes first. Selecting
    // Indonesian then undoes whatever language an earlier test left behind.
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::indonesian);
  }
  std::unique_ptr<HostWindowController> make(bool review = false) {
    return std::make_unique<HostWindowController>(service, review);
  }
  // Turns the event loop for about 100 ms (5 × 20 ms) so that queued calls and cross-thread
  // notifications are delivered. A fixed wait also serves tests that expect nothing to happen and
  // so have no condition to wait for.
  static void settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(20);
  }

  // Owned by the fixture as well as handed to each controller, so callbacks can still be fired
  // through it after a controller has been destroyed.
  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
};

TEST_F(HostWindowControllerTest, StartsWithItsTitlesInTheInterfaceLanguage) {
  struct Case {
    HostLanguagePreference language;
    QString cast;
    QString status;
  };
  const std::vector<Case> cases = {
      {HostLanguagePreference::english, "Start streaming", "Preparing ZYL Engine…"},
      {HostLanguagePreference::indonesian, "Mulai streaming", "Menyiapkan ZYL Engine…"},
  };
  for (const auto& c : cases) {
    // The language has to be chosen before make(), because the titles are read straight after
    // construction, with no later language change.
    HostLocalization::select(c.language);
    const auto controller = make(true);
    EXPECT_EQ(controller->castButton->text(), c.cast);
    EXPECT_EQ(controller->statusLabel->text(), c.status);
    EXPECT_FALSE(controller->receiverRequiresConnectionCode.has_value());
    EXPECT_FALSE(controller->automaticAccessCode.has_value());
    EXPECT_EQ(controller->volumeSlider->value(), controller->volumeSlider->maximum());
    EXPECT_EQ(controller->volumeSlider->maximum(), 100);
    EXPECT_EQ(controller->volumeLabel->text(), "100%");
    // The two labels are compared with each other rather than with a literal: all that is required
    // here is that they start out alike.
    EXPECT_EQ(controller->mainCaptureStatus->text(), controller->mainMicrophoneStatus->text());
    // The address toward the stored receiver, or "—" without a route.
    EXPECT_TRUE(controller->hostRouteLabel->text().startsWith("IP Linux: "));
    EXPECT_EQ(controller->desktopStatusLabel->text(), "Belum ada sesi");
    EXPECT_EQ(controller->receiverPolicyGeneration, 0);
    EXPECT_FALSE(controller->discoveringReceivers);
    EXPECT_EQ(controller->hostDashboardState, HostDashboardSnapshot{});
    EXPECT_EQ(controller->window()->windowTitle(), "ZYL Stream");
    EXPECT_EQ(controller->window()->size(), QSize(1000, 760));
    EXPECT_EQ(controller->window()->minimumSize(), QSize(760, 560));
    EXPECT_EQ(controller->advancedWindowController->size(), QSize(1152, 648));
    EXPECT_EQ(controller->diagnosticsWindowController->minimumSize(), QSize(640, 520));
    EXPECT_EQ(controller->sourcePopup->currentText().toStdString(), Tr("mac_waiting_for_source"));
  }
}

TEST_F(HostWindowControllerTest, InstallsTheSevenNotificationsInOrder) {
  const auto controller = make(true);
  const std::vector<std::string> expected = {"setOnStatus",         "setOnDesktopProfile", "setOnDesktopChanged",
                                             "setOnSessionStarted", "setOnSessionEnded",   "setOnRemoteCastAccepted",
                                             "setOnApplicationState"};
  std::vector<std::string> installed;
  // The service records calls by name, and the prefix filter drops those that install no
  // notification. Comparing whole lists checks the order and also catches a missing, repeated or
  // additional handler.
  std::copy_if(service->calls.begin(), service->calls.end(), std::back_inserter(installed),
               [](const std::string& call) { return call.starts_with("setOn"); });
  EXPECT_EQ(installed, expected);
}

TEST_F(HostWindowControllerTest, ReviewModeNeitherRefreshesNorSearches) {
  int searches = 0;
  const auto controller = make(true);
  controller->findDevices = [&] { ++searches; };
  // The spy and the counter are attached after construction, so they see only what happens while
  // settle() turns the loop.
  QSignalSpy refreshes(controller.get(), &HostWindowController::stateRefreshed);
  settle();
  EXPECT_FALSE(controller->refreshTimer);
  EXPECT_EQ(refreshes.count(), 0);
  EXPECT_EQ(searches, 0);
}

TEST_F(HostWindowControllerTest, TheSearchInstalledInTheCreatingTurnIsTheOneCalled) {
  std::vector<std::string> searches;
  const auto controller = make();
  // The startup search is queued, not run inside the constructor, and findDevices is read only
  // when the queued call runs. The second assignment therefore replaces the first, and the list
  // ends as just "second".
  controller->findDevices = [&] { searches.emplace_back("first"); };
  controller->findDevices = [&] { searches.emplace_back("second"); };
  ASSERT_TRUE(controller->refreshTimer);
  EXPECT_TRUE(controller->refreshTimer->isActive());
  // The interval is ten times the 100 ms or so of settle(), so the one search counted below comes
  // from startup and not from a tick of this timer.
  EXPECT_EQ(controller->refreshTimer->interval(), 1000);
  settle();
  EXPECT_EQ(searches, std::vector<std::string>{"second"});

  // Not while streaming.
  const auto streamingController = make();
  // Set before the loop turns, since the queued search looks at the flag only when it runs. The
  // count then stays at the 1 left by the first controller.
  streamingController->streaming = true;
  streamingController->findDevices = [&] { searches.emplace_back("streaming"); };
  settle();
  EXPECT_EQ(searches.size(), 1u);
}

TEST_F(HostWindowControllerTest, AnApplicationStateOtherThanIdleAlsoReplacesTheStatusLine) {
  // The state is placed on the service before the controller exists, because installing the
  // handler reports the current state at once.
  service->applicationState = MacApplicationSessionState::active("Desktop");
  const auto active = QString::fromStdString(service->applicationState.label());
  const auto controller = make(true);
  // Reported at once on installation.
  EXPECT_EQ(controller->applicationSessionLabel->text(), active);
  EXPECT_EQ(controller->statusLabel->text(), active);

  // Puts up a catalog status for the idle report to leave alone: idle changes the session label
  // only, and the status line keeps its text and its remembered key.
  controller->showLocalizedStatus("mac_status_remote_cast", {std::string("TV")});
  service->onApplicationState(MacApplicationSessionState::idle());
  EXPECT_EQ(controller->applicationSessionLabel->text().toStdString(), Tr("mac_idle"));
  EXPECT_EQ(controller->statusLabel->text().toStdString(), HostLocalization::format("mac_status_remote_cast", {"TV"}));
  EXPECT_TRUE(controller->localizedStatus.has_value());

  // A failure label is plain text. It must also clear localizedStatus, or the remembered key would
  // describe words that are no longer shown.
  const auto failed = MacApplicationSessionState::failed("Steam gagal");
  service->onApplicationState(failed);
  EXPECT_EQ(controller->applicationSessionLabel->text().toStdString(), failed.label());
  EXPECT_EQ(controller->statusLabel->text().toStdString(), failed.label());
  EXPECT_FALSE(controller->localizedStatus.has_value());
}

TEST_F(HostWindowControllerTest, ARemoteCastShowsItsStatusInTheInterfaceLanguage) {
  struct Case {
    HostLanguagePreference language;
    QString status;
  };
  const std::vector<Case> cases = {
      {HostLanguagePreference::english, "Streaming request accepted from Ruang Tamu"},
      {HostLanguagePreference::indonesian, "Permintaan streaming diterima dari Ruang Tamu"},
  };
  for (const auto& c : cases) {
    HostLocalization::select(c.language);
    const auto controller = make(true);
    // The first argument becomes the destination address, and the second fills the name into the
    // catalog text.
    service->onRemoteCastAccepted("192.0.2.9", "Ruang Tamu", "tv");
    EXPECT_EQ(controller->statusLabel->text(), c.status);
    EXPECT_EQ(controller->destinationAddress, "192.0.2.9");
    ASSERT_TRUE(controller->localizedStatus.has_value());
    EXPECT_EQ(controller->localizedStatus->key, "mac_status_remote_cast");
    service->onStatus("Host siap");
    EXPECT_EQ(controller->statusLabel->text(), "Host siap");
    EXPECT_FALSE(controller->localizedStatus.has_value());
  }
}

TEST_F(HostWindowControllerTest, SessionNotificationsLeaveABenchmarkAlone) {
  const auto controller = make(true);
  // Between them, these two notifications fill activeProfile and set streaming, which gives the
  // end of the session something to clear.
  service->onDesktopProfile(StreamProfile{});
  service->onSessionStarted();
  EXPECT_TRUE(controller->streaming);
  // While this flag is up, a session's end leaves both fields as they are. With the flag down, the
  // same notification clears both.
  controller->benchmarkingTV = true;
  service->onSessionEnded();
  EXPECT_TRUE(controller->streaming);
  EXPECT_TRUE(controller->activeProfile.has_value());
  controller->benchmarkingTV = false;
  service->onSessionEnded();
  EXPECT_FALSE(controller->streaming);
  EXPECT_FALSE(controller->activeProfile.has_value());
}

TEST_F(HostWindowControllerTest, NotificationsAfterTheControllerIsGoneDoNothing) {
  // Built outside review mode on purpose: the startup search is already queued when reset()
  // destroys the controller, so the test also shows that this queued call is dropped.
  auto controller = make();
  bool searched = false;
  controller->findDevices = [&] { searched = true; };
  controller.reset();
  service->onStatus("late");
  service->onRemoteCastAccepted("192.0.2.9", "TV", "tv");
  service->onApplicationState(MacApplicationSessionState::failed("late"));
  // The handlers can still be reached through the service, so they must notice for themselves that
  // the controller is gone, on a worker thread too. The settle() afterwards turns the loop in case
  // a call was queued for the dead controller.
  std::thread([&] {
    service->onStatus("late from a worker");
    service->onSessionEnded();
  }).join();
  settle();
  EXPECT_FALSE(searched);
}

TEST_F(HostWindowControllerTest, NotificationsFromAnotherThreadArriveOnTheMainThread) {
  const auto controller = make(true);
  // After join() the handler has already returned on the worker, yet the label is unchanged.
  // Widgets may be touched only on the main thread, so the handler queues the change and settle()
  // delivers it.
  std::thread([&] { service->onStatus("from the worker"); }).join();
  EXPECT_NE(controller->statusLabel->text(), "from the worker");
  settle();
  EXPECT_EQ(controller->statusLabel->text(), "from the worker");
}

TEST_F(HostWindowControllerTest, EachEditedFieldJoinsTheDraftOnce) {
  const auto controller = make(true);
  int drafts = 0;
  controller->draftChanged = [&] { ++drafts; };
  // The region fields open only for a region source.
  controller->sourceModePopup->setCurrentIndex(3);
  controller->updateSourceControls();
  // Three keystrokes in one field count as one draft, because a field already in pendingTextEdits
  // is not announced again. The first key in a second field raises the count to 2.
  QTest::keyClicks(controller->regionXField, "12");
  QTest::keyClicks(controller->regionXField, "3");
  EXPECT_EQ(drafts, 1);
  QTest::keyClicks(controller->videoFECField, "20");
  EXPECT_EQ(drafts, 2);
  ASSERT_EQ(controller->pendingTextEdits.size(), 2u);
  // Fields are kept in the order of their first edit, so the region field stays ahead of the FEC
  // field.
  EXPECT_EQ(controller->pendingTextEdits[0], controller->regionXField.get());

  // Code changes are no edits; foreign and read-only fields are not tracked.
  controller->regionYField->setText("7");
  QLineEdit foreign;
  // Called by hand as if the field had reported a change; the handler has to recognise that the
  // field is not one of the controller's own.
  controller->textDidChange(&foreign);
  controller->applicationTimeoutField->setReadOnly(true);
  QTest::keyClicks(controller->applicationTimeoutField, "5");
  EXPECT_EQ(drafts, 2);
  EXPECT_EQ(controller->pendingTextEdits.size(), 2u);
}

TEST_F(HostWindowControllerTest, ReviewIsolationSilencesTheControlsThatTargetTheController) {
  const auto controller = make(true);
  int drafts = 0;
  int pages = 0;
  controller->draftChanged = [&] { ++drafts; };
  ControlBinding::of(controller->diagnosticsButton).bind(controller.get(), "selectAdvancedSettingsPage:", [&] {
    ++pages;
  });
  QObject other;
  int foreign = 0;
  // Outside the dashboard, whose own isolation clears every binding of its controls.
  ControlBinding::of(controller->stopButton).bind(&other, "stop:", [&] { ++foreign; });
  controller->stopButton->setEnabled(true);  // the window starts it disabled

  controller->sourceModePopup->setCurrentIndex(3);  // the region fields open
  controller->updateSourceControls();
  // Isolation looks at a binding's target and action. Bindings to the controller are silenced,
  // except the page selection, and a binding to another object stays. So typing 640 makes no
  // draft, while the two clicks below bring pages and foreign to 1 each.
  controller->isolateReviewActions();

  QTest::keyClicks(controller->regionWidthField, "640");
  EXPECT_EQ(drafts, 0);
  EXPECT_TRUE(controller->pendingTextEdits.empty());
  // The binding object is still found after isolation; only its target has been emptied.
  EXPECT_EQ(ControlBinding::find(controller->regionWidthField)->target(), nullptr);
  EXPECT_TRUE(ControlBinding::find(controller->appearancePopup)->action().empty());
  controller->diagnosticsButton->click();
  controller->stopButton->click();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(foreign, 1);
}

TEST_F(HostWindowControllerTest, ClosingOrMinimisingTheMainWindowHidesIt) {
  const auto controller = make(true);
  auto* window = controller->window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // A false result means the close event was refused. The window is hidden instead, so it and its
  // status line are still there for the next show().
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(controller->statusLabel->text().toStdString(), Tr("mac_status_preparing_engine"));

  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->showMinimized();
  settle();
  EXPECT_FALSE(window->isVisible());
  // The minimised state has to be cleared along with hiding, or a later show() could bring the
  // window back minimised.
  EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
}

TEST_F(HostWindowControllerTest, ResizesBelowAWindowsMinimumAreRaised) {
  const auto controller = make(true);
  auto* window = controller->window();
  auto* advanced = controller->advancedWindowController.get();
  QWidget sidebar(advanced);
  // Starts wider than the expected 184, so the last width check can pass only if the resize has
  // driven the constraint.
  sidebar.setFixedWidth(240);
  controller->advancedSidebarWidthConstraint = LayoutConstraint{&sidebar, LayoutConstraint::Kind::width};
  window->show();
  advanced->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(advanced));

  // The handler only returns the size to use. For the main window 900 × 400 becomes 1152 × 508,
  // and for the advanced window 700 × 500 becomes 760 × 560.
  EXPECT_EQ(controller->windowWillResize(window, {900, 400}), (WindowSize{1152, 508}));
  EXPECT_EQ(controller->windowWillResize(advanced, {700, 500}), (WindowSize{760, 560}));
  window->resize(900, 400);
  advanced->resize(700, 500);
  // The window's own minimum height, 560, still holds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1152, 560); })) << window->size().width();
  EXPECT_TRUE(QTest::qWaitFor([&] { return advanced->size() == QSize(760, 560); })) << advanced->size().width();
  EXPECT_EQ(sidebar.width(), 184);
  window->hide();
  advanced->hide();
}

TEST_F(HostWindowControllerTest, NumberFieldsTakeWholeNumbersFromZero) {
  QLineEdit field;
  HostWindowController::configureNumberField(&field, "20");
  EXPECT_EQ(field.placeholderText(), "20");
  EXPECT_EQ(field.width(), 54);
  EXPECT_TRUE(field.alignment() & Qt::AlignRight);
  struct Case {
    QString text;
    bool accepted;
  };
  // The upper case is the largest signed 32-bit number. Fractions, signs and grouping commas are
  // refused.
  const std::vector<Case> cases = {{"0", true}, {"2147483647", true}, {"1.5", false},
                                   {"-1", false}, {"1,000", false},   {"x", false}};
  for (const auto& c : cases) {
    // validate() takes its text by reference and may change it, so it works on a copy. Only
    // Acceptable counts: an Intermediate result is a refusal here.
    QString text = c.text;
    int position = 0;
    EXPECT_EQ(field.validator()->validate(text, position) == QValidator::Acceptable, c.accepted)
        << c.text.toStdString();
  }
}

}  // namespace
}  // namespace zyl::host
