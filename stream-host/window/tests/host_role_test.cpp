#include "stream-host/window/host_role.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_dashboard_actions.hpp"
#include "stream-host/window/host_dashboard_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

using test::ScriptedHostService;

// A dashboard that records what reaches it.
class FakeDashboard : public QWidget, public HostDashboardActions {
 public:
  void presentStats() override { ++presented; }
  void closeStats() override { ++closed; }
  void isolateActionsForReview() override { ++isolated; }
  int presented = 0, closed = 0, isolated = 0;
};

template <class Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 500 && !predicate(); ++i) QTest::qWait(10);
  return predicate();
}

// Lets every job already posted run.
void settle() {
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

class HostRoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::english);
    auto defaults = platform::UserDefaults::standard();
    for (const auto* key : {"localStreamEngine.v1", "localMediaEncryption"}) defaults.remove(key);
  }

  std::unique_ptr<ZYLHostRole> make(bool review) {
    ZYLHostRole::Dependencies dependencies;
    dependencies.service = service;
    dependencies.prepareCodecs = [this] { ++codecPreparations; };
    dependencies.loadIdentity = [load = identity] { load(); };
    dependencies.log = [this](const std::string& line) { logged.push_back(line); };
    return std::make_unique<ZYLHostRole>(review, std::move(dependencies));
  }

  int starts() const { return static_cast<int>(std::count(service->calls.begin(), service->calls.end(), "start")); }
  bool called(const std::string& name) const {
    return std::find(service->calls.begin(), service->calls.end(), name) != service->calls.end();
  }
  static QString status(const ZYLHostRole& role) { return role.controller().statusLabel->text(); }
  static QString tr(std::string_view key) { return QString::fromStdString(Tr(key)); }
  // The engine controls as the settings pages fill them.
  static void fillEngineControls(HostWindowController& controller) {
    controller.streamEnginePopup->addItems({"native", "smart"});
    controller.nativeEncryptionPopup->addItems({"unencrypted", "encrypted"});
  }

  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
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
  EXPECT_EQ(role->mainView()->parent(), nullptr);
  EXPECT_TRUE(role->mainView()->isAncestorOf(controller.statusLabel));
  EXPECT_EQ(controller.window(), nullptr);
  EXPECT_FALSE(controller.advancedWindowController);

  QMainWindow main, settings;
  main.setCentralWidget(role->mainView());
  settings.setCentralWidget(role->settingsView());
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
  role->attach(&main, nullptr);
  main.resize(1000, 400);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  role->start();
  role->start();
  ASSERT_TRUE(eventually([&] { return role->controller().hostEngineStarted; }));
  settle();
  EXPECT_EQ(codecPreparations, 1);
  EXPECT_EQ(*identityLoads, 1);
  EXPECT_EQ(starts(), 1);
  EXPECT_EQ(status(*role), tr("mac_status_ready_for_tv"));
  ASSERT_TRUE(role->controller().localizedStatus);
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
  role->freeze(std::nullopt, [&](bool frozen) { answers.push_back(frozen); });
  role->freeze(ZYLHostActivity{"A", "Player"}, [&](bool frozen) { answers.push_back(frozen); });
  bool shutDown = false;
  role->shutdown([&] { shutDown = true; });
  ASSERT_TRUE(eventually([&] { return shutDown && answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_FALSE(called("freezeForQuit"));
  EXPECT_FALSE(called("shutdownForQuit"));
}

TEST_F(HostRoleTest, AShutdownDuringTheIdentityLoadStartsNothingAndShowsNothing) {
  auto release = std::make_shared<std::promise<void>>();
  identity = [loads = identityLoads, waiting = release->get_future().share()] {
    ++*loads;
    waiting.wait();
  };
  auto role = make(false);
  const auto before = status(*role);
  role->start();
  ASSERT_TRUE(eventually([&] { return *identityLoads == 1; }));
  bool shutDown = false;
  role->shutdown([&] { shutDown = true; });
  release->set_value();
  ASSERT_TRUE(eventually([&] { return shutDown; }));
  settle();
  EXPECT_EQ(starts(), 0);
  EXPECT_TRUE(called("shutdownForQuit"));
  EXPECT_EQ(status(*role), before);
  EXPECT_FALSE(role->controller().hostEngineStarted);
}

TEST_F(HostRoleTest, ALoadFinishingAfterTheRoleIsGoneDoesNothing) {
  auto release = std::make_shared<std::promise<void>>();
  identity = [waiting = release->get_future().share()] { waiting.wait(); };
  auto role = make(false);
  role->start();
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
    int serviceStarts;
  };
  const Case cases[] = {
      {"identity", true, "Keychain tidak tersedia: \"host\"", 0},
      {"service", false, "Port TLS 48301 sedang dipakai atau tidak tersedia", 1},
  };
  for (const auto& c : cases) {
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
    ASSERT_TRUE(eventually([&] { return !logged.empty(); })) << c.name;
    settle();
    EXPECT_EQ(logged, std::vector<std::string>{"ZYL Host startup failed: " + description}) << c.name;
    EXPECT_EQ(status(*role).toStdString(), description) << c.name;
    EXPECT_FALSE(role->controller().localizedStatus) << c.name;
    EXPECT_FALSE(role->controller().castButton->isEnabled()) << c.name;
    EXPECT_FALSE(role->controller().hostEngineStarted) << c.name;
    EXPECT_EQ(starts(), c.serviceStarts) << c.name;
    // A change of language leaves the message as it is.
    HostLocalization::select(HostLanguagePreference::indonesian);
    EXPECT_EQ(status(*role).toStdString(), description) << c.name;
    HostLocalization::select(HostLanguagePreference::english);
  }
}

TEST_F(HostRoleTest, InternetRequestsAreReadyOnlyWithADesktopSource) {
  for (const bool source : {false, true}) {
    ZYLHostRole::Dependencies dependencies;
    dependencies.service = service;
    dependencies.prepareCodecs = [] {};
    dependencies.loadIdentity = [] {};
    dependencies.log = [](const std::string&) {};
    dependencies.hasDesktopSource = [source] { return source; };
    ZYLHostRole role(false, std::move(dependencies));
    auto* dashboard = dynamic_cast<HostDashboardView*>(role.controller().hostDashboard.data());
    ASSERT_NE(dashboard, nullptr);
    std::vector<std::string> started;
    role.setStartInternetRequest([&](const std::string& id) { started.push_back(id); });
    role.internetPresentation(true, "Online", {{"p1", "Den"}}, "Relay", true, false, true);
    EXPECT_TRUE(dashboard->internetActive);
    EXPECT_EQ(dashboard->internetReady, source);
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
  EXPECT_TRUE(role->startInternetRequest());

  FakeDashboard dashboard;
  role->controller().hostDashboard = &dashboard;
  EXPECT_FALSE(dashboard.startInternetRequest) << "set while there was no dashboard";
  role->setStartInternetRequest([&](const std::string&) { requests += 10; });
  role->setCreateInternetCode([] {});
  role->setSetInternetAvailability([](bool) {});
  ASSERT_TRUE(dashboard.startInternetRequest);
  dashboard.startInternetRequest("peer");
  EXPECT_EQ(requests, 10);
  EXPECT_TRUE(dashboard.createInternetCode);
  EXPECT_TRUE(dashboard.setInternetAvailability);
  EXPECT_FALSE(dashboard.refreshInternet) << "only the callback set is copied";

  // findDevices lives in the controller alone.
  int searches = 0;
  role->setFindDevices([&] { ++searches; });
  ASSERT_TRUE(role->controller().findDevices);
  role->controller().findDevices();
  EXPECT_EQ(searches, 1);
  role->controller().findDevices = nullptr;
  EXPECT_FALSE(role->findDevices());
}

TEST_F(HostRoleTest, ApplyingTheDraftWithoutEditsStillPersistsAndCommitsTheEngine) {
  const auto role = make(false);
  auto& controller = role->controller();
  fillEngineControls(controller);
  int changes = 0;
  role->setChanged([&] { ++changes; });
  controller.streamEnginePopup->setCurrentIndex(1);
  controller.nativeEncryptionPopup->setCurrentIndex(1);
  EXPECT_TRUE(role->hasDraft());

  role->resolveDraft(true);
  const auto defaults = platform::UserDefaults::standard();
  EXPECT_EQ(defaults.string("localStreamEngine.v1"), "smart");
  EXPECT_EQ(defaults.string("localMediaEncryption"), "encrypted");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(role->hasDraft());
}

TEST_F(HostRoleTest, DiscardingTheDraftRestoresTheStoredChoiceAndEndsTheEdits) {
  const auto role = make(false);
  auto& controller = role->controller();
  fillEngineControls(controller);
  controller.streamEnginePopup->setCurrentIndex(1);
  controller.regionXField->setText("12");
  controller.textDidChange(controller.regionXField);
  ASSERT_EQ(controller.pendingTextEdits.size(), 1u);

  role->resolveDraft(false);
  EXPECT_EQ(controller.streamEnginePopup->currentIndex(), 0);
  EXPECT_TRUE(controller.pendingTextEdits.empty());
  EXPECT_FALSE(platform::UserDefaults::standard().string("localStreamEngine.v1"));
  EXPECT_FALSE(role->hasDraft());
}

TEST_F(HostRoleTest, RefreshingTheSettingsLeavesAPendingEditAlone) {
  const auto role = make(false);
  auto& controller = role->controller();
  fillEngineControls(controller);
  platform::UserDefaults::standard().set("localStreamEngine.v1", "smart");
  controller.textDidChange(controller.regionXField);

  role->refreshSettings();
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
  EXPECT_EQ(role->activity(), (ZYLHostActivity{"3F2C0A9E-1B7D-4C55-9A51-0E6F7D8C9B10", "Ruang tamu"}));
  ASSERT_TRUE(eventually([&] { return changes == 1; }));
  // The quit stop names the session as the service published it.
  role->stop(*role->activity(), {});
  EXPECT_EQ(service->stoppedID, "3f2c0a9e-1b7d-4c55-9a51-0e6f7d8c9b10");

  snapshot.status = "only the status changed";
  service->publish(snapshot);
  service->publish(HostServiceSnapshot{});
  ASSERT_TRUE(eventually([&] { return changes == 2; }));
  settle();
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(role->activity());
}

TEST_F(HostRoleTest, TheQuitStepsPassOnTheServicesFlag) {
  const auto role = make(false);
  for (const bool answer : {true, false}) {
    service->quitAnswers = answer;
    std::vector<bool> answers;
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
  ASSERT_TRUE(role->setLanguage("id"));
  EXPECT_EQ(settings.windowTitle(), "Pengaturan ZYL Stream");
  ASSERT_TRUE(role->setLanguage("en"));
  EXPECT_EQ(settings.windowTitle(), "ZYL Stream Settings");
  EXPECT_EQ(role->controller().castButton->text(), tr("mac_start_streaming"));
  const auto labels = role->controller().advancedPages[0]->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == tr("mac_page_audio"); }));
}

}  // namespace
}  // namespace zyl::host
