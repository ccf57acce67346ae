// The quit gate, the review, the run and the report over the host role on
// the scripted host service, in an application on the test's own Xvfb:
// the sheets are the real window-modal dialogs, answered by their buttons.
// Pictures of the review, the progress sheet and the report.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/shell/quit_progress.hpp"
#include "stream-player/shell/system_quit_sources.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/update/desktop_updater.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

// Drives the workspace's quit path through its event loop: tests request termination, answer the
// dialogs that appear, then check the recorded exit status, the calls counted by the scripted
// service and the workspace's flags. The fixture owns the folder, service and exit list that the
// workspace is built on, so make has to run before the helpers that reach through app. This
// function pumps events for up to 500 rounds and returns as soon as its condition holds. A
// condition that is constantly false runs all the rounds, which tests use before checking that
// something did not happen.
bool settle(const std::function<bool()>& done) {
  for (int round = 0; round < 500; ++round) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

class UnifiedQuitTest : public ::testing::Test {
 protected:
  void SetUp() override { host::test::testApplication(); }
  // The workspace goes first, then the loop is pumped while the folder, service and exit list
  // still exist, because callbacks built in make refer to the fixture through this.
  void TearDown() override {
    app.reset();
    settle([] { return false; });
  }

  // Builds the workspace with its outside effects replaced. Several of the callbacks capture this,
  // so the fixture has to outlive the workspace.
  std::shared_ptr<UnifiedWorkspace> make() {
    UnifiedWorkspace::Dependencies made;
    made.makeHost = [this](bool inReview) {
      host::ZYLHostRole::Dependencies role;
      // The role shares the fixture's service, so what a test publishes reaches the host, and the
      // quit calls the host makes can be counted from the test.
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
      return std::make_unique<host::ZYLHostRole>(inReview, std::move(role));
    };
    made.standard = standard;
    made.playerSuite = PlayerWorkspace::suite(false, folder.path());
    // The co_return makes this lambda a coroutine; it finishes with an empty snapshot, so no
    // discovered hosts enter the test.
    made.scanner = []() -> PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> { co_return core::ZYLDiscoverySnapshot{}; };
    made.startInspection = [] {};
    made.loginItem = [] { return LoginItemReading::notRegistered; };
    // Records the status instead of ending the process, which lets a test inspect the workspace
    // after the quit has completed.
    made.exit = [this](int status) { exits.push_back(status); };
    // In review the updater starts no helper and no timer.
    made.makeUpdater = [this](bool) {
      UpdateLocations locations;
      locations.cache = folder.path() / "updates";
      locations.preferences = folder.path() / "support" / "automatic-updates";
      return DesktopUpdater::create(true, "1.0.0", locations);
    };
    app = UnifiedWorkspace::create(false, std::move(made));
    app->startFrontend();
    return app;
  }
  // A snapshot carries one activity, so a second publish replaces the first. The wait only asks
  // for some activity to be present, which an earlier one already satisfies; tests that publish
  // twice therefore wait for the new title as well.
  void publishActivity(std::string id, std::string name) {
    host::HostServiceSnapshot snapshot;
    snapshot.activity = host::HostServiceSnapshot::Activity{std::move(id), std::move(name), "10.0.0.2"};
    service->publish(snapshot);
    ASSERT_TRUE(settle([&] { return app->host->activity().has_value(); }));
  }
  // Returns the first visible message box below the main window, or null when there is none. The
  // visibility check matters because a closed box can remain a child of the window.
  QMessageBox* sheet() const {
    for (auto* box : app->mainWindow->findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }
  int sheets() const {
    int shown = 0;
    for (auto* box : app->mainWindow->findChildren<QMessageBox*>()) shown += box->isVisible() ? 1 : 0;
    return shown;
  }
  // Looked up by object name and returned whether or not it is visible; null while no such dialog
  // exists.
  QDialog* progressSheet() const { return app->mainWindow->findChild<QDialog*>("quitProgressSheet"); }
  // Waits for the alert with `message` and clicks `button` on it.
  void answer(const QString& message, const QString& button) {
    // Waits for the text as well as for a box, so a previous alert that is still showing is not
    // answered by mistake.
    ASSERT_TRUE(settle([&] { return sheet() && sheet()->text() == message; })) << message.toStdString();
    for (auto* shown : sheet()->buttons()) {
      // Qt shows a literal ampersand only when it is doubled, so a button stored as "Stop semua &&
      // keluar" matches "Stop semua & keluar". Returning with the click ends the loop, since the
      // click may close the box that owns the buttons.
      if (shown->text().replace("&&", "&") == button) return shown->click();
    }
    FAIL() << "no button " << button.toStdString();
  }
  bool exited() { return settle([&] { return !exits.empty(); }); }

  // Declared first because standard is initialised from its path; members are destroyed in reverse
  // order, so the folder also outlives the others.
  zyl::test::TempFolder folder;
  platform::UserDefaults standard{"standard", folder.path()};
  std::shared_ptr<host::test::ScriptedHostService> service = std::make_shared<host::test::ScriptedHostService>();
  std::vector<int> exits;
  std::shared_ptr<UnifiedWorkspace> app;
};

TEST_F(UnifiedQuitTest, NothingRunningAndNoDraftTerminatesOnTheSecondPass) {
  make();
  EXPECT_EQ(app->applicationShouldTerminate(QuitSource::application), TerminateReply::cancel) << "never the first";
  // With nothing to stop, the run may end before the progress sheet is ever seen, so either
  // outcome is accepted.
  ASSERT_TRUE(settle([&] { return progressSheet() != nullptr || !exits.empty(); }));
  ASSERT_TRUE(exited());
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(sheets(), 0) << "no alert";
  EXPECT_TRUE(app->mayTerminate);
  EXPECT_EQ(service->count("freezeForQuit"), 1);
  EXPECT_EQ(service->count("shutdownForQuit"), 1);
  EXPECT_TRUE(*app->player->quitting.current());
  // The finished run has set mayTerminate, so the same request that was answered with cancel at
  // first now goes through.
  EXPECT_EQ(app->applicationShouldTerminate(QuitSource::application), TerminateReply::now);
}

TEST_F(UnifiedQuitTest, AQuitReasonTurnsInstallationOffOnlyForItsOwnRequest) {
  make();
  // The review still has to become visible when the main window is hidden, as answer only finds
  // visible boxes.
  app->mainWindow->hide();
  // A logout asks like an own quit: a host activity is reviewed, then dropped.
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  app->requestTermination(QuitSource::sessionManager);
  EXPECT_FALSE(app->updater->installationAllowed());
  answer("Keluar dari ZYL Stream?", "Batal");
  app->requestTermination(QuitSource::application);
  EXPECT_TRUE(app->updater->installationAllowed());
  ASSERT_TRUE(settle([&] { return sheet() != nullptr; }));
}

TEST_F(UnifiedQuitTest, ADraftIsAskedAboutOnTheSettingsWindowWhenVisibleElseOnTheMain) {
  make();
  // Picks the opposite of the saved value, for example "light" when "dark" is saved, so a real
  // difference, and thus a draft, exists whatever the default is.
  app->setAppearance(app->savedAppearance == "dark" ? "light" : "dark");
  ASSERT_TRUE(app->hasDraft());
  // Counts by object name below one given window, which shows where the question was asked and
  // whether it was asked twice.
  const auto asked = [](QWidget* window) {
    int shown = 0;
    for (auto* box : window->findChildren<QMessageBox*>("applySettingsAlert")) shown += box->isVisible() ? 1 : 0;
    return shown;
  };
  app->settingsWindow->hide();
  EXPECT_EQ(app->applicationShouldTerminate(QuitSource::application), TerminateReply::cancel);
  ASSERT_TRUE(settle([&] { return asked(app->mainWindow) == 1; })) << "on the main window";
  EXPECT_EQ(app->applicationShouldTerminate(QuitSource::application), TerminateReply::cancel);
  settle([] { return false; });
  EXPECT_EQ(asked(app->mainWindow), 1) << "not while it shows";
  answer("Terapkan perubahan Pengaturan?", "Batal");
  settle([] { return false; });
  EXPECT_TRUE(exits.empty());
  EXPECT_TRUE(app->hasDraft());

  app->showSettings();
  EXPECT_EQ(app->applicationShouldTerminate(QuitSource::application), TerminateReply::cancel);
  ASSERT_TRUE(settle([&] { return asked(app->settingsWindow) == 1; })) << "on the visible settings window";
  // Clicked by hand because answer searches only below the main window.
  for (auto* box : app->settingsWindow->findChildren<QMessageBox*>("applySettingsAlert")) {
    for (auto* button : box->buttons()) {
      if (button->text() == "Buang perubahan" && box->isVisible()) button->click();
    }
  }
  // Discarded, the review goes on and, with nothing running, ends.
  ASSERT_TRUE(exited());
  EXPECT_FALSE(app->hasDraft());
}

TEST_F(UnifiedQuitTest, RequestsDuringTheReviewOrTheRunChangeNothing) {
  make();
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  app->requestTermination(QuitSource::application);
  ASSERT_TRUE(settle([&] { return sheet() != nullptr; }));
  EXPECT_EQ(sheet()->text(), "Keluar dari ZYL Stream?");
  EXPECT_EQ(sheet()->informativeText(),
            "Aktivitas berikut akan diakhiri. Menghubungkan kembali memerlukan permintaan baru.\n\n"
            "Host \u2192 Ruang tamu");
  host::test::saveScreenshot(sheet()->grab().toImage(), "quit-review");
  EXPECT_EQ(app->applicationShouldTerminate(QuitSource::application), TerminateReply::cancel);
  settle([] { return false; });
  EXPECT_EQ(sheets(), 1) << "the review shows once";

  // Set before the confirmation so that the stop stays pending and the run is still under way
  // during the checks that follow.
  service->holdStops = true;
  answer("Keluar dari ZYL Stream?", "Stop semua & keluar");
  ASSERT_TRUE(settle([&] { return service->heldStops.size() == 1; }));
  EXPECT_TRUE(app->quitting);
  EXPECT_TRUE(*app->stopping.current());
  EXPECT_EQ(app->applicationShouldTerminate(QuitSource::application), TerminateReply::cancel);
  settle([] { return false; });
  EXPECT_EQ(service->count("freezeForQuit"), 1);
  EXPECT_EQ(service->count("stopForQuit"), 1);
  EXPECT_EQ(sheets(), 0);
  // Confirms the held stop, which lets the run finish.
  service->heldStops.front()(true);
  ASSERT_TRUE(exited());
}

TEST_F(UnifiedQuitTest, AnActivityThatStartsDuringTheReviewIsReviewedBeforeAnythingStops) {
  make();
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  app->requestTermination(QuitSource::application);
  ASSERT_TRUE(settle([&] { return sheet() != nullptr; }));
  publishActivity("0a1b2c3d-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Dapur");
  ASSERT_TRUE(settle([&] { return app->host->activity()->title == "Dapur"; }));
  answer("Keluar dari ZYL Stream?", "Stop semua & keluar");
  // Both reviews have the same title text, so the activity line at the end is what identifies the
  // second one. Agreeing to end "Ruang tamu" does not cover "Dapur", hence no stop has been sent
  // yet.
  ASSERT_TRUE(settle([&] { return sheet() && sheet()->informativeText().endsWith("Host \u2192 Dapur"); }));
  EXPECT_EQ(service->count("stopForQuit"), 0);
  EXPECT_FALSE(app->quitting);
}

TEST_F(UnifiedQuitTest, AnActivityThatStartsDuringTheRunCancelsItAndReviewsAgain) {
  make();
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  service->holdStops = true;
  app->requestTermination(QuitSource::application);
  answer("Keluar dari ZYL Stream?", "Stop semua & keluar");
  ASSERT_TRUE(settle([&] { return service->heldStops.size() == 1; }));
  ASSERT_NE(progressSheet(), nullptr);
  ASSERT_TRUE(settle([&] { return progressSheet()->isVisible(); }));
  // The height grows by 34 for each listed activity: one gives 204 here, two give 238 in the test
  // with an unresolved stop.
  EXPECT_EQ(progressSheet()->size(), QSize(600, 170 + 34));
  publishActivity("0a1b2c3d-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Dapur");
  ASSERT_TRUE(settle([&] { return app->host->activity()->title == "Dapur"; }));
  // The new activity arrived while this stop was pending; once it is confirmed, the run must give
  // way to a new review instead of exiting, and the freeze has to be undone.
  service->heldStops.front()(true);
  ASSERT_TRUE(settle([&] { return sheet() && sheet()->informativeText().endsWith("Host \u2192 Dapur"); }));
  EXPECT_FALSE(app->quitting);
  EXPECT_FALSE(*app->stopping.current());
  EXPECT_FALSE(*app->player->quitting.current());
  EXPECT_EQ(service->count("thawAfterQuit"), 1);
  EXPECT_TRUE(exits.empty());
}

TEST_F(UnifiedQuitTest, CancellingTheReviewDropsARequestedInstallation) {
  make();
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  app->updater->setRequested(true);
  app->requestTermination(QuitSource::application);
  answer("Keluar dari ZYL Stream?", "Batal");
  EXPECT_FALSE(app->updater->requested());
  EXPECT_FALSE(app->quitting);
  // Freezing belongs to the run, so a review that is cancelled leaves the service untouched.
  EXPECT_EQ(service->count("freezeForQuit"), 0);
}

TEST_F(UnifiedQuitTest, UnconfirmedStopsAreReportedAndTheUserMayQuitAnyway) {
  make();
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  service->freezeAnswer = true;
  // The freeze is answered but the stop is not confirmed, which leads to the report instead of an
  // exit.
  service->quitAnswers = false;
  app->requestTermination(QuitSource::application);
  answer("Keluar dari ZYL Stream?", "Stop semua & keluar");
  ASSERT_TRUE(settle([&] { return sheet() && sheet()->text() == "Status belum diketahui"; }));
  EXPECT_EQ(sheet()->informativeText(),
            "Sebagian aktivitas belum terkonfirmasi berhenti. Periksa target sebelum mengulang tindakan.\n\n"
            "Host \u2192 Ruang tamu");
  host::test::saveScreenshot(sheet()->grab().toImage(), "quit-unknown");
  // "Batal" returns to normal; the unresolved stop is listed next time.
  answer("Status belum diketahui", "Batal");
  EXPECT_FALSE(app->quitting);
  EXPECT_EQ(service->count("thawAfterQuit"), 1);

  // A second activity: both listed, the known one not stopped again.
  publishActivity("0a1b2c3d-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Dapur");
  service->holdStops = true;
  app->requestTermination(QuitSource::application);
  ASSERT_TRUE(settle([&] { return sheet() && sheet()->informativeText().endsWith("Dapur\nHost \u2192 Ruang tamu"); }));
  answer("Keluar dari ZYL Stream?", "Stop semua & keluar");
  ASSERT_TRUE(settle([&] { return service->heldStops.size() == 1; }));
  // The click on the report and the end of the run can destroy this widget; QPointer then turns
  // null, and the later status check is skipped.
  const QPointer<QuitProgress> progress = progressSheet()->findChild<QuitProgress*>();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progressSheet()->size(), QSize(600, 170 + 2 * 34));
  EXPECT_EQ(progress->status(0), "Menunggu") << "Dapur, in id order";
  EXPECT_EQ(progress->status(1), "Status belum diketahui");
  host::test::saveScreenshot(progressSheet()->grab().toImage(), "quit-progress");
  service->heldStops.front()(true);
  ASSERT_TRUE(settle([&] { return app->coordinator->results().size() == 2; }));
  if (progress) {
    EXPECT_EQ(progress->status(0), "Selesai") << "as the coordinator records it";
  }
  answer("Status belum diketahui", "Keluar dari ZYL Stream");
  EXPECT_FALSE(app->currentActivities().empty()) << "the update is told not all stopped";
  ASSERT_TRUE(exited());
  // One stop for "Ruang tamu" in the first run and one for "Dapur" in the second; the unresolved
  // stop was not sent again.
  EXPECT_EQ(service->count("stopForQuit"), 2);
}

TEST_F(UnifiedQuitTest, AShutdownStopsEverythingWithoutAskingAndTerminatesEvenUnconfirmed) {
  make();
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  // Leaves a draft pending, which an ordinary quit would ask about, to show that a shutdown does
  // not.
  app->setAppearance(app->savedAppearance == "dark" ? "light" : "dark");
  service->freezeAnswer = true;
  service->quitAnswers = false;
  SystemQuitSources sources([this](QuitSource source) { app->requestTermination(source); });
  // False reports that the shutdown was called off and must start nothing; only the later true
  // begins the run.
  sources.prepareForShutdown(false);
  settle([] { return false; });
  EXPECT_EQ(service->count("freezeForQuit"), 0) << "a called-off shutdown";
  sources.prepareForShutdown(true);
  ASSERT_TRUE(exited());
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(service->count("stopForQuit"), 1);
  EXPECT_EQ(sheets(), 0);
  EXPECT_TRUE(app->hasDraft()) << "nobody was asked: the draft stays unapplied";
  EXPECT_FALSE(app->updater->installationAllowed());
}

}  // namespace
}  // namespace zyl::player
