/*
 * Drives a host role with a scripted service in place of the real one and checks what reaches its
 * windows, its stored settings and its callbacks. The fixture builds the role from replaceable
 * parts: a test sets the service or identity load first, then makes the role, attaches windows if
 * it needs them, and starts it. Identity loading and many answers finish later, so tests poll for
 * an expected result and let the event loop run on before checking that nothing more happened.
 * Language and user defaults are shared by the whole process, so setup resets them. A second
 * fixture shows the main view in a real window, to check status text, tones and drawn colours
 * through live sessions and device searches.
 */
#include "stream-host/window/host_role.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <future>
#include <stdexcept>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_dashboard_actions.hpp"
#include "stream-host/window/host_dashboard_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/window_size_rules.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

using test::ScriptedHostService;

// A dashboard that records what reaches it.
class FakeDashboard : public QWidget, public HostDashboardActions {
 public:
  // The counters tell whether the role passed a call on, which its return value alone does not
  // prove.
  void presentStats() override { ++presented; }
  void closeStats() override { ++closed; }
  void isolateActionsForReview() override { ++isolated; }
  int presented = 0, closed = 0, isolated = 0;
};

template <class Predicate>
bool eventually(Predicate predicate) {
  // Up to 500 waits of 10 ms, so about 5 seconds, with the Qt event loop running in between. The
  // predicate is evaluated again at the end, so it must not change what it checks.
  for (int i = 0; i < 500 && !predicate(); ++i) QTest::qWait(10);
  return predicate();
}

// Lets every job already posted run.
void settle() {
  // About 100 ms of event loop in total. It serves checks that something did not happen, where
  // there is no condition to poll for.
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

class HostRoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    // Tests compare English text and some switch the language. The choice is process-wide, so each
    // test starts by selecting it again.
    HostLocalization::select(HostLanguagePreference::english);
    auto defaults = platform::UserDefaults::standard();
    // The draft tests write these keys. Left in place, a stored "smart" would change what a later
    // test sees as the unedited choice.
    for (const auto* key : {"localStreamEngine.v1", "localMediaEncryption"}) defaults.remove(key);
  }

  // Uses the fixture's service and identity as they are at this call. A test that replaces either
  // must do so before calling make().
  std::unique_ptr<ZYLHostRole> make(bool review) {
    ZYLHostRole::Dependencies dependencies;
    dependencies.service = service;
    dependencies.prepareCodecs = [this] { ++codecPreparations; };
    // Copies the identity function instead of capturing the fixture, so a load still running after
    // the role or the fixture has gone does not reach back into either.
    dependencies.loadIdentity = [load = identity] { load(); };
    dependencies.log = [this](const std::string& line) { logged.push_back(line); };
    return std::make_unique<ZYLHostRole>(review, std::move(dependencies));
  }

  // Counts calls recorded by the current service. After a test swaps in a new service, the count
  // starts again from that one.
  int starts() const { return static_cast<int>(std::count(service->calls.begin(), service->calls.end(), "start")); }
  bool called(const std::string& name) const {
    return std::find(service->calls.begin(), service->calls.end(), name) != service->calls.end();
  }
  static QString status(const ZYLHostRole& role) { return role.controller().statusLabel->text(); }
  static QString tr(std::string_view key) { return QString::fromStdString(Tr(key)); }
  // The engine controls as the settings pages fill them.
  static void fillEngineControls(HostWindowController& controller) {
    // The order matters to the tests below: index 0 is "native" and 1 is "smart", and for
    // encryption 0 is "unencrypted" and 1 is "encrypted".
    controller.streamEnginePopup->addItems({"native", "smart"});
    controller.nativeEncryptionPopup->addItems({"unencrypted", "encrypted"});
  }

  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
  // Atomic because the load runs off the test's thread, and shared so that the counter lives as
  // long as the function that increments it.
  std::shared_ptr<std::atomic<int>> identityLoads = std::make_shared<std::atomic<int>>(0);
  std::function<void()> identity = [loads = identityLoads] { ++*loads; };
  int codecPreparations = 0;
  std::vector<std::string> logged;
};

TEST_F(HostRoleTest, TakesTheViewsOutOfTheControllersWindowsAndAttachesTheShells) {
  const auto role = make(false);
  auto& controller = role->controller();
  ASSERT_NE(role->mainView(), nullptr);
  ASSERT_NE(role->settingsView(), nullptr);
  // The role has already taken the view out of the controller's window, so the shell can place it
  // in its own. The controller has no window until attach().
  EXPECT_EQ(role->mainView()->parent(), nullptr);
  EXPECT_TRUE(role->mainView()->isAncestorOf(controller.statusLabel));
  EXPECT_EQ(controller.window(), nullptr);
  EXPECT_FALSE(controller.advancedWindowController);

  QMainWindow main, settings;
  main.setCentralWidget(role->mainView());
  settings.setCentralWidget(role->settingsView());
  // A constraint and a width of 900 are set up so that attach() has something to remove. Without
  // them the later checks for no constraint and a width of 0 would prove little.
  controller.dashboardMinimumWidthConstraint = LayoutConstraint{role->mainView(), LayoutConstraint::Kind::minimumWidth};
  role->mainView()->setMinimumWidth(900);
  role->attach(&main, &settings);
  EXPECT_EQ(controller.window(), &main);
  EXPECT_EQ(controller.advancedWindowController.get(), &settings);
  EXPECT_TRUE(controller.embedded);
  EXPECT_FALSE(controller.dashboardMinimumWidthConstraint);
  EXPECT_EQ(role->mainView()->minimumWidth(), 0);
}

TEST_F(HostRoleTest, StartsOnceAndThenReportsTheHostReady) {
  const auto role = make(false);
  QMainWindow main;
  main.setCentralWidget(role->mainView());
  // A null settings window is accepted here, as this test needs the main window alone.
  role->attach(&main, nullptr);
  main.resize(1000, 400);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  role->start();
  // The second call comes before the first has finished. The counts of 1 below show that it
  // neither loads the identity nor starts the service again.
  role->start();
  ASSERT_TRUE(eventually([&] { return role->controller().hostEngineStarted; }));
  // hostEngineStarted may turn true before a duplicate start would show itself, so the loop runs a
  // little longer before the calls are counted.
  settle();
  EXPECT_EQ(codecPreparations, 1);
  EXPECT_EQ(*identityLoads, 1);
  EXPECT_EQ(starts(), 1);
  EXPECT_EQ(status(*role), tr("mac_status_ready_for_tv"));
  ASSERT_TRUE(role->controller().localizedStatus);
  // The key is kept beside the shown text, which lets the status be translated again when the
  // language changes.
  EXPECT_EQ(role->controller().localizedStatus->key, "mac_status_ready_for_tv");
  EXPECT_TRUE(logged.empty());
  EXPECT_TRUE(role->controller().statusLabel->isVisible());
  test::saveScreenshot(main.grab().toImage(), "host-role-ready");
}

TEST_F(HostRoleTest, ReviewModeStartsNothingAndAnswersTheQuitStepsItself) {
  const auto role = make(true);
  role->start();
  settle();
  EXPECT_EQ(codecPreparations, 0);
  EXPECT_EQ(*identityLoads, 0);
  EXPECT_EQ(starts(), 0);
  EXPECT_EQ(status(*role), tr("mac_status_ui_review"));
  ASSERT_TRUE(role->controller().localizedStatus);
  EXPECT_EQ(role->controller().localizedStatus->key, "mac_status_ui_review");

  std::vector<bool> answers;
  // In review mode the role answers without the service: a freeze with no activity gives true, and
  // one naming an activity gives false. The expected order is therefore {true, false}.
  role->freeze(std::nullopt, [&](bool frozen) { answers.push_back(frozen); });
  role->freeze(ZYLHostActivity{"A", "Player"}, [&](bool frozen) { answers.push_back(frozen); });
  bool shutDown = false;
  role->shutdown([&] { shutDown = true; });
  // Both kinds of answer may come later through the event loop, so the test waits for all three
  // callbacks.
  ASSERT_TRUE(eventually([&] { return shutDown && answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_FALSE(called("freezeForQuit"));
  EXPECT_FALSE(called("shutdownForQuit"));
}

TEST_F(HostRoleTest, AShutdownDuringTheIdentityLoadStartsNothingAndShowsNothing) {
  auto release = std::make_shared<std::promise<void>>();
  // A shared_future, because std::function needs a copyable callable and a plain std::future can
  // only be moved.
  identity = [loads = identityLoads, waiting = release->get_future().share()] {
    ++*loads;
    waiting.wait();
  };
  auto role = make(false);
  const auto before = status(*role);
  role->start();
  // Waits until the load has begun and is blocked, so that the shutdown falls in the middle of it
  // and not before it.
  ASSERT_TRUE(eventually([&] { return *identityLoads == 1; }));
  bool shutDown = false;
  role->shutdown([&] { shutDown = true; });
  // The load is let go after the shutdown was requested, so its result arrives at a role that is
  // already quitting and must be dropped.
  release->set_value();
  ASSERT_TRUE(eventually([&] { return shutDown; }));
  settle();
  EXPECT_EQ(starts(), 0);
  EXPECT_TRUE(called("shutdownForQuit"));
  // Neither the ready text nor an error may replace what was shown before the start.
  EXPECT_EQ(status(*role), before);
  EXPECT_FALSE(role->controller().hostEngineStarted);
}

TEST_F(HostRoleTest, ALoadFinishingAfterTheRoleIsGoneDoesNothing) {
  auto release = std::make_shared<std::promise<void>>();
  // Holds just the future and nothing of the role or fixture, since it finishes after the role has
  // been destroyed.
  identity = [waiting = release->get_future().share()] { waiting.wait(); };
  auto role = make(false);
  role->start();
  // The load is still blocked here and is released on the next line. The destructor must therefore
  // return without waiting for it, or this test would hang.
  role.reset();
  release->set_value();
  settle();
  EXPECT_EQ(starts(), 0);
}

TEST_F(HostRoleTest, AStartupFailureIsShownOnceAsItIsWithCastingOff) {
  struct Case {
    const char* name;
    bool identityFails;
    std::string description;
    // An identity failure ends the startup before the service is called, giving 0. A service
    // failure is recorded as one call that then throws, giving 1.
    int serviceStarts;
  };
  const Case cases[] = {
      {"identity", true, "Keychain tidak tersedia: \"host\"", 0},
      {"service", false, "Port TLS 48301 sedang dipakai atau tidak tersedia", 1},
  };
  for (const auto& c : cases) {
    // A fresh service for each case, so that starts() does not include the calls of the case
    // before. It has to be in place before make().
    service = std::make_shared<ScriptedHostService>();
    logged.clear();
    const auto description = c.description;
    if (c.identityFails) identity = [description] { throw std::runtime_error(description); };
    else {
      identity = [] {};
      service->startFailure = std::make_exception_ptr(std::runtime_error(description));
    }
    const auto role = make(false);
    role->start();
    // The log line marks the failure's arrival. The pause after it gives a second report time to
    // appear, and comparing the whole vector would catch it.
    ASSERT_TRUE(eventually([&] { return !logged.empty(); })) << c.name;
    settle();
    EXPECT_EQ(logged, std::vector<std::string>{"ZYL Host startup failed: " + description}) << c.name;
    EXPECT_EQ(status(*role).toStdString(), description) << c.name;
    // The description is raw text with no key, so there is nothing to translate when the language
    // changes.
    EXPECT_FALSE(role->controller().localizedStatus) << c.name;
    EXPECT_FALSE(role->controller().castButton->isEnabled()) << c.name;
    EXPECT_FALSE(role->controller().hostEngineStarted) << c.name;
    EXPECT_EQ(starts(), c.serviceStarts) << c.name;
    // A change of language leaves the message as it is.
    HostLocalization::select(HostLanguagePreference::indonesian);
    EXPECT_EQ(status(*role).toStdString(), description) << c.name;
    // Puts English back for the next case, as the setting outlives the role made in this pass.
    HostLocalization::select(HostLanguagePreference::english);
  }
}

TEST_F(HostRoleTest, InternetRequestsAreReadyOnlyWithADesktopSource) {
  // The same presentation is made without and with a desktop source, so that the source is the one
  // difference between the two passes.
  for (const bool source : {false, true}) {
    ZYLHostRole::Dependencies dependencies;
    dependencies.service = service;
    dependencies.prepareCodecs = [] {};
    dependencies.loadIdentity = [] {};
    dependencies.log = [](const std::string&) {};
    // Captures the loop's value by copy, so the role keeps its own answer for this pass.
    dependencies.hasDesktopSource = [source] { return source; };
    ZYLHostRole role(false, std::move(dependencies));
    auto* dashboard = dynamic_cast<HostDashboardView*>(role.controller().hostDashboard.data());
    ASSERT_NE(dashboard, nullptr);
    std::vector<std::string> started;
    role.setStartInternetRequest([&](const std::string& id) { started.push_back(id); });
    // The last argument is the shell's own readiness. It is true here, so internetReady follows
    // the source: false in the first pass and true in the second.
    role.internetPresentation(true, "Online", {{"p1", "Den"}}, "Relay", true, false, true);
    EXPECT_TRUE(dashboard->internetActive);
    EXPECT_EQ(dashboard->internetReady, source);
    // The button's path obeys readiness too: with no source the callback is not called, and with
    // one it is called a single time.
    dashboard->beginInternetRequest();
    EXPECT_EQ(started.size(), source ? 1u : 0u);
    // The shell's own "not ready" holds whatever the source.
    role.internetPresentation(true, "Online", {{"p1", "Den"}}, "Relay", true, false, false);
    EXPECT_FALSE(dashboard->internetReady);
  }
}

TEST_F(HostRoleTest, DashboardCallbacksReachADashboardOnlyWhileOneExists) {
  const auto role = make(false);
  int requests = 0;
  role->setStartInternetRequest([&](const std::string&) { ++requests; });
  role->setRefreshInternet([] {});
  // The role can hand back the callback it was given, whichever dashboard is in place.
  EXPECT_TRUE(role->startInternetRequest());

  FakeDashboard dashboard;
  // Replacing the dashboard copies no earlier callbacks into it, so the fake starts with none.
  role->controller().hostDashboard = &dashboard;
  EXPECT_FALSE(dashboard.startInternetRequest) << "set while there was no dashboard";
  // Adds 10 where the first callback adds 1, so a total of 10 proves that the second ran once and
  // the first did not run.
  role->setStartInternetRequest([&](const std::string&) { requests += 10; });
  role->setCreateInternetCode([] {});
  role->setSetInternetAvailability([](bool) {});
  ASSERT_TRUE(dashboard.startInternetRequest);
  dashboard.startInternetRequest("peer");
  EXPECT_EQ(requests, 10);
  EXPECT_TRUE(dashboard.createInternetCode);
  EXPECT_TRUE(dashboard.setInternetAvailability);
  // setRefreshInternet was last called before the fake was put in place, and setting the other
  // callbacks does not bring it along.
  EXPECT_FALSE(dashboard.refreshInternet) << "only the callback set is copied";

  // findDevices lives in the controller alone.
  int searches = 0;
  role->setFindDevices([&] { ++searches; });
  ASSERT_TRUE(role->controller().findDevices);
  role->controller().findDevices();
  EXPECT_EQ(searches, 1);
  // Clearing it in the controller also empties what the role returns, which shows that the role
  // keeps no copy of its own.
  role->controller().findDevices = nullptr;
  EXPECT_FALSE(role->findDevices());
}

TEST_F(HostRoleTest, ApplyingTheDraftWithoutEditsStillPersistsAndCommitsTheEngine) {
  const auto role = make(false);
  auto& controller = role->controller();
  fillEngineControls(controller);
  int changes = 0;
  role->setChanged([&] { ++changes; });
  // The popups are changed without a text edit, so no pending edit exists. hasDraft() must notice
  // the difference from the stored choice.
  controller.streamEnginePopup->setCurrentIndex(1);
  controller.nativeEncryptionPopup->setCurrentIndex(1);
  EXPECT_TRUE(role->hasDraft());

  role->resolveDraft(true);
  // Read back from the defaults and not from the controls, to prove that the choice was written.
  const auto defaults = platform::UserDefaults::standard();
  EXPECT_EQ(defaults.string("localStreamEngine.v1"), "smart");
  EXPECT_EQ(defaults.string("localMediaEncryption"), "encrypted");
  // Checked without a wait: the change callback has run by the time resolveDraft() returns, and it
  // ran once for the two settings together.
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(role->hasDraft());
}

TEST_F(HostRoleTest, DiscardingTheDraftRestoresTheStoredChoiceAndEndsTheEdits) {
  const auto role = make(false);
  auto& controller = role->controller();
  fillEngineControls(controller);
  controller.streamEnginePopup->setCurrentIndex(1);
  controller.regionXField->setText("12");
  // The edit is registered by hand through textDidChange(), and the check after it confirms that
  // one is pending. Discarding then has both a popup and a text edit to undo.
  controller.textDidChange(controller.regionXField);
  ASSERT_EQ(controller.pendingTextEdits.size(), 1u);

  role->resolveDraft(false);
  // Setup removed the stored engine, so the popup goes back to index 0, "native".
  EXPECT_EQ(controller.streamEnginePopup->currentIndex(), 0);
  EXPECT_TRUE(controller.pendingTextEdits.empty());
  // Discarding must not write the default out as a choice: the key was absent before and stays
  // absent.
  EXPECT_FALSE(platform::UserDefaults::standard().string("localStreamEngine.v1"));
  EXPECT_FALSE(role->hasDraft());
}

TEST_F(HostRoleTest, RefreshingTheSettingsLeavesAPendingEditAlone) {
  const auto role = make(false);
  auto& controller = role->controller();
  fillEngineControls(controller);
  // The stored engine is now "smart", index 1, while the popup still shows index 0. A refresh that
  // ignored the pending edit would have a visible value to load.
  platform::UserDefaults::standard().set("localStreamEngine.v1", "smart");
  controller.textDidChange(controller.regionXField);

  role->refreshSettings();
  // Still 0, so the refresh did not carry the stored value over the user's unfinished draft.
  EXPECT_EQ(controller.streamEnginePopup->currentIndex(), 0);
  EXPECT_TRUE(role->hasDraft());
}

TEST_F(HostRoleTest, TheActivityFollowsTheServicesBinding) {
  const auto role = make(false);
  int changes = 0;
  role->setChanged([&] { ++changes; });
  EXPECT_FALSE(role->activity());

  HostServiceSnapshot snapshot;
  snapshot.activity = HostServiceSnapshot::Activity{"3f2c0a9e-1b7d-4c55-9a51-0e6f7d8c9b10", "Ruang tamu", "10.0.0.2"};
  service->publish(snapshot);
  // The role shows the id in upper case and leaves out the address. It is read straight after
  // publish(), so the activity itself needs no event loop.
  EXPECT_EQ(role->activity(), (ZYLHostActivity{"3F2C0A9E-1B7D-4C55-9A51-0E6F7D8C9B10", "Ruang tamu"}));
  // The change callback comes later through the event loop, unlike the activity.
  ASSERT_TRUE(eventually([&] { return changes == 1; }));
  // The quit stop names the session as the service published it.
  role->stop(*role->activity(), {});
  EXPECT_EQ(service->stoppedID, "3f2c0a9e-1b7d-4c55-9a51-0e6f7d8c9b10");

  // Same activity with a new status, which must not count as a change. The empty snapshot after it
  // removes the activity, so the total goes from 1 to 2 and not to 3.
  snapshot.status = "only the status changed";
  service->publish(snapshot);
  service->publish(HostServiceSnapshot{});
  ASSERT_TRUE(eventually([&] { return changes == 2; }));
  // Polling stops as soon as the count is 2, so the loop runs on and the count is checked again to
  // catch a late third call.
  settle();
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(role->activity());

  // A local request arriving or decided moves the desktop change count only.
  HostServiceSnapshot requested;
  // Moves away from the previous snapshot in this counter alone, with no activity in either, and
  // still has to cause one change.
  requested.desktopChanges = 1;
  service->publish(requested);
  ASSERT_TRUE(eventually([&] { return changes == 3; }));
  settle();
  EXPECT_EQ(changes, 3);
}

TEST_F(HostRoleTest, TheQuitStepsPassOnTheServicesFlag) {
  const auto role = make(false);
  // Both values are tried, so an answer fixed in the role could not pass.
  for (const bool answer : {true, false}) {
    service->quitAnswers = answer;
    std::vector<bool> answers;
    // The same activity that review mode would answer with false by itself. Here the answer has to
    // come from the service.
    role->freeze(ZYLHostActivity{"A", "Player"}, [&](bool frozen) { answers.push_back(frozen); });
    role->stop(ZYLHostActivity{"A", "Player"}, [&](bool stopped) { answers.push_back(stopped); });
    ASSERT_TRUE(eventually([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{answer, answer}));
  }
  role->thaw();
  EXPECT_TRUE(called("thawAfterQuit"));
}

TEST_F(HostRoleTest, DashboardStatisticsOpenOnlyInReviewMode) {
  for (const bool review : {false, true}) {
    const auto role = make(review);
    FakeDashboard dashboard;
    role->controller().hostDashboard = &dashboard;
    // The result says whether the request was taken: false outside review mode, where the
    // dashboard must also see no call.
    EXPECT_EQ(role->reviewDashboardStats(true), review);
    EXPECT_EQ(role->reviewDashboardStats(false), review);
    EXPECT_EQ(dashboard.presented, review ? 1 : 0);
    EXPECT_EQ(dashboard.closed, review ? 1 : 0);
  }
}

}  // namespace
}  // namespace zyl::host

namespace zyl::host {
namespace {

TEST_F(HostRoleTest, SettingTheLanguageRelabelsBothWindows) {
  const auto role = make(true);
  QMainWindow main, settings;
  main.setCentralWidget(role->mainView());
  settings.setCentralWidget(role->settingsView());
  role->attach(&main, &settings);
  // Indonesian comes first, so that the return to English is a real change and the English titles
  // are not just the initial ones.
  ASSERT_TRUE(role->setLanguage("id"));
  EXPECT_EQ(settings.windowTitle(), "Pengaturan ZYL Stream");
  ASSERT_TRUE(role->setLanguage("en"));
  EXPECT_EQ(settings.windowTitle(), "ZYL Stream Settings");
  EXPECT_EQ(role->controller().castButton->text(), tr("mac_start_streaming"));
  // Searches the labels by their text because the page offers no direct access to its heading
  // here. One match is enough.
  const auto labels = role->controller().advancedPages[0]->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == tr("mac_page_audio"); }));
}

// The role's main view as a person sees it: in a window of its own, the
// host started, its status line and dashboard in place.
class HostRoleViewTest : public HostRoleTest {
 protected:
  std::unique_ptr<ZYLHostRole> shown() {
    auto role = make(false);
    main_ = std::make_unique<QMainWindow>();
    main_->setCentralWidget(role->mainView());
    role->attach(main_.get(), nullptr);
    main_->resize(kMainWindowContentSize.width, kMainWindowContentSize.height);
    main_->show();
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a method that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    role->start();
    EXPECT_TRUE(eventually([&] { return role->controller().hostEngineStarted; }));
    // Lets work that follows the start finish, so that tests begin from a settled window.
    settle();
    return role;
  }
  // Two refreshes: the first asks the engine, the second shows its answer.
  static void refresh(HostWindowController& controller) {
    settle();
    controller.refreshState();
    settle();
    controller.refreshState();
    settle();
  }
  QImage screenshot(const std::string& name) {
    // Drawn from the widget itself and returned, so that a test can examine the same image that is
    // saved.
    const QImage image = main_->grab().toImage();
    test::saveScreenshot(image, name);
    return image;
  }
  // The colour in the middle of the cast button's top edge.
  QColor castFill(const QImage& window, const HostWindowController& controller) {
    const QPushButton* cast = controller.castButton;
    // The point is taken in the button, moved into window coordinates, then scaled, because the
    // grabbed image is in device pixels. For a button 200 wide at (40, 300) and a ratio of 2,
    // (100, 6) becomes (140, 306) and then (280, 612).
    const QPoint at = cast->mapTo(main_.get(), QPoint(cast->width() / 2, 6)) * window.devicePixelRatio();
    return window.pixelColor(at);
  }
  // Reads the tone from a dynamic property, so tests compare a name such as "green" without
  // depending on the style's exact colours.
  static std::string toneOf(const QLabel* label) { return label->property("zylTone").toString().toStdString(); }

  // Made once the application exists; it outlives the role, as the shell's windows do.
  std::unique_ptr<QMainWindow> main_;
};

TEST_F(HostRoleViewTest, TheStatusLineLeavesTheLiveReportWhenTheLastSessionEnds) {
  const auto role = shown();
  auto& controller = role->controller();
  const QString idle = tr("mac_status_ready_for_tv");
  ASSERT_EQ(status(*role), idle);
  const std::string live = "Streaming Mirror display · 1920×1080 @ 60 FPS";
  DesktopHostLease lease;
  lease.name = "Laptop";
  lease.peer.address = "192.0.2.7";
  // The authorization must hold a value before its session and generation are set through the
  // arrow below.
  lease.authorization = DesktopEngineAuthorization{};
  lease.authorization->session = "s-1";
  lease.authorization->generation = "g-1";
  // Two rounds, because the second session starts from the state the first one left behind.
  // Returning to the idle line has to work again, not just once.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // A desktop session goes live: the engine says so once.
    HostServiceSnapshot running;
    running.activity = HostServiceSnapshot::Activity{"a-" + std::to_string(round), "Laptop", "192.0.2.7"};
    running.desktopEngineName = "ZYL Native Engine";
    service->publish(running);
    // The scripted state is put in place before the refreshes, which ask for it.
    service->telemetry.state = "streaming";
    service->configuredSession = true;
    lease.state = DesktopLeaseState::approved;
    service->leases = {lease};
    service->onDesktopChanged();
    // Reported once per round, so the line has to stay through both refreshes without being sent
    // again.
    service->onStatus(live);
    refresh(controller);
    EXPECT_EQ(status(*role).toStdString(), live);
    EXPECT_EQ(toneOf(controller.statusLabel), "green");
    EXPECT_EQ(controller.hostDashboardState.connected, 1);
    EXPECT_TRUE(controller.streaming);
    screenshot("host-status-session-live-" + std::to_string(round));

    // It stops: the engine reports nothing more; the window learns of the
    // end before the worker's telemetry says so, and the refresh follows.
    HostServiceSnapshot ended;
    // The default snapshot has no activity, which is what marks the end. The engine name stays, so
    // it is not the cause of any change.
    ended.desktopEngineName = "ZYL Native Engine";
    service->publish(ended);
    service->configuredSession = false;
    lease.state = DesktopLeaseState::stopped;
    service->leases = {lease};
    service->onDesktopChanged();
    // Called while the telemetry still says "streaming". Moving the next line above it would
    // remove the overlap that this part of the test is about.
    service->onSessionEnded();
    service->telemetry.state = "ready";
    refresh(controller);
    EXPECT_FALSE(controller.streaming);
    EXPECT_EQ(controller.hostDashboardState.connected, 0);
    EXPECT_EQ(status(*role), idle);
    ASSERT_TRUE(controller.localizedStatus);
    // The idle line must be back as a translatable status, not just as matching text.
    EXPECT_EQ(controller.localizedStatus->key, "mac_status_ready_for_tv");
    screenshot("host-status-session-ended-" + std::to_string(round));
  }
  // A report that is no live session's stays while nothing runs.
  service->onStatus("Streaming dihentikan dari TV");
  refresh(controller);
  EXPECT_EQ(status(*role), "Streaming dihentikan dari TV");
}

TEST_F(HostRoleViewTest, ACastWithoutADestinationLooksDisabledAndSaysWhy) {
  const auto role = shown();
  auto& controller = role->controller();
  // Waits for a capture source first, so that the missing destination is what keeps the cast from
  // starting.
  ASSERT_TRUE(eventually([&] { return !controller.sourceItems.empty(); })) << "no capture source on the test display";
  auto* dashboard = dynamic_cast<HostDashboardView*>(controller.hostDashboard.data());
  ASSERT_NE(dashboard, nullptr);
  const QColor accent(255, 187, 0);
  const auto far = [](const QColor& a, const QColor& b) {
    // Adds up the differences of the three channels and calls more than 60 far. Against (255, 187,
    // 0), the colour (235, 167, 20) differs by 60 and still counts as near, while one more step
    // would be far.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
  };

  EXPECT_FALSE(controller.castButton->isEnabled());
  EXPECT_EQ(controller.castButton->toolTip(), "Select a destination device.");
  EXPECT_TRUE(dashboard->castHint->isVisible());
  EXPECT_EQ(dashboard->castHint->text(), "Select a destination device.");
  const QImage disabled = screenshot("host-cast-disabled-no-destination");
  // Being disabled is not enough: the drawn colour must differ too, so the pixels are compared and
  // not just the flag.
  EXPECT_TRUE(far(castFill(disabled, controller), accent)) << "a disabled cast button is drawn in the full accent";

  role->destinations({{"p-1", "Laptop", "192.0.2.6", 28001, true}});
  controller.destinationPicker->setCurrentIndex(0);
  // Availability is worked out again by hand after the selection, so the check does not depend on
  // the next refresh.
  controller.updatePrimaryActionAvailability();
  settle();
  EXPECT_TRUE(controller.castButton->isEnabled());
  EXPECT_TRUE(controller.castButton->toolTip().isEmpty());
  EXPECT_FALSE(dashboard->castHint->isVisible());
  const QImage enabled = screenshot("host-cast-enabled");
  // The same point that was far from the accent must now be near it, which also shows that the
  // sampled pixel lies on the button's fill.
  EXPECT_FALSE(far(castFill(enabled, controller), accent));
}

TEST_F(HostRoleViewTest, AFindDevicesSearchSaysItSearchesAndWhatItFound) {
  const auto role = shown();
  auto& controller = role->controller();
  int searches = 0;
  role->setFindDevices([&] { ++searches; });
  const QString notFound = tr("mac_status_tv_not_found");

  QTest::mouseClick(controller.discoverButton, Qt::LeftButton);
  // Checked straight after the click, so the search callback runs within the click's handling.
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(status(*role), tr("mac_status_searching_tv"));
  EXPECT_FALSE(controller.discoverButton->isEnabled()) << "the button waits for the search";
  screenshot("host-search-running");

  // Only a television answered: nothing the cast can use.
  role->destinations({{"tv-1", "Living room TV", "192.0.2.5", 48201, false}});
  settle();
  EXPECT_EQ(status(*role), notFound);
  EXPECT_EQ(toneOf(controller.statusLabel), "red");
  EXPECT_TRUE(controller.discoverButton->isEnabled());
  screenshot("host-search-found-nothing");

  // Destinations that come without a search asked for say nothing.
  role->destinations({{"p-1", "Laptop", "192.0.2.6", 28001, true}});
  settle();
  EXPECT_EQ(status(*role), notFound);

  // This click can work only because the first search's answer enabled the button again.
  QTest::mouseClick(controller.discoverButton, Qt::LeftButton);
  role->destinations({{"p-1", "Laptop", "192.0.2.6", 28001, true}, {"p-2", "Desk", "192.0.2.7", 28001, true}});
  settle();
  EXPECT_EQ(searches, 2);
  // Both names are given in the order they arrived, joined by a comma. The expected text goes
  // through the same format call, so it follows the catalogue's wording.
  EXPECT_EQ(status(*role), QString::fromStdString(HostLocalization::format("mac_status_tv_found", {"Laptop, Desk"})));
  EXPECT_EQ(toneOf(controller.statusLabel), "green");
}

}  // namespace
}  // namespace zyl::host
