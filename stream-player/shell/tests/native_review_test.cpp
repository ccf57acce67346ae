// The native review in the process, on the window tests' Xvfb with the
// platform's test clock moving its waits: which views count as isolated,
// the runs that write nothing or only the failure report, and a whole run's
// report and captures. (At 1920 × 1080, where both windows keep their
// default sizes, the application's own test runs it end to end.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/shell/native_review_capture.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Pumps Qt until `done` holds. Each round handles pending events for about 5 ms, so without a
// clock only work that is already queued can make progress. With one, 3000 rounds move test time
// by up to 150 s. A predicate that is always false turns the call into a plain drain of the queue.
bool settle(const std::function<bool()>& done, platform::ScopedTestClock* clock = nullptr) {
  for (int round = 0; round < 3000; ++round) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The review's waits end only as the test clock moves.
    if (clock) clock->advance(50ms);
  }
  // Asked once more, since the last round's events may have made it true.
  return done();
}

// Parses without exceptions: a missing or malformed file gives a discarded value, so callers check
// `is_object()` before they read any key.
platform::Json readJson(const fs::path& file) {
  std::ifstream in(file);
  return platform::Json::parse(in, nullptr, false);
}

// `target` stands in for the object that real controls act on. It is a fixture member, so it
// outlives the widget trees the test bodies build on their own stack.
class NativeReviewIsolation : public ::testing::Test {
 protected:
  // Qt allows no widget before the application object exists.
  void SetUp() override { host::test::testApplication(); }
  // A control bound to `target` with `action`.
  template <class Control>
  Control* bound(QWidget* parent, const std::string& action) {
    auto* control = new Control(parent);
    // The callback is empty because only the presence of a target and an action matters here;
    // nothing is clicked.
    host::ControlBinding::of(control).bind(&target, action, [] {});
    return control;
  }
  QObject target;
};

// Builds one tree of controls that must all pass, then adds a single button that must not. The
// first check therefore covers the page selector, the unbound box, the field without an action,
// the scroll bar and the stripped button together.
TEST_F(NativeReviewIsolation, PageSelectorsAndUnboundControlsAreIsolatedAnyOtherBoundControlIsNot) {
  QWidget settings;
  bound<QPushButton>(&settings, "selectAdvancedSettingsPage:");
  new QCheckBox("Mikrofon", &settings);
  auto* field = new QLineEdit(&settings);
  host::ControlBinding::of(field).setTarget(&target);  // edits tracked, no action
  bound<QScrollBar>(&settings, "scrolled:");          // scroll bars never count
  auto* stripped = bound<QPushButton>(&settings, "startStreaming:");
  // Both halves of the binding are cleared, which leaves the button as if it had never been bound.
  host::ControlBinding::of(stripped).clearTarget();
  host::ControlBinding::of(stripped).clearAction();
  EXPECT_TRUE(reviewIsolated(&settings));

  // One more bound button, deep in the tree.
  auto* card = new QWidget(&settings);
  // Two plain widgets lie between the root and the button, so a search of direct children alone
  // would miss it.
  auto* row = new QWidget(card);
  bound<QPushButton>(row, "benchmark:");
  EXPECT_FALSE(reviewIsolated(&settings));
  EXPECT_TRUE(reviewIsolated(nullptr));
}

// The same role is built with and without review mode. In review both views have to be isolated;
// outside it at least one of them must still hold a bound control, or the comparison with `review`
// fails.
TEST_F(NativeReviewIsolation, TheHostRoleStripsItsActionsOnlyInReviewMode) {
  const auto service = std::make_shared<host::test::ScriptedHostService>();
  for (const bool review : {true, false}) {
    host::ZYLHostRole::Dependencies dependencies;
    dependencies.service = service;
    dependencies.prepareCodecs = [] {};
    dependencies.loadIdentity = [] {};
    dependencies.log = [](const std::string&) {};
    const host::ZYLHostRole role(review, std::move(dependencies));
    EXPECT_EQ(reviewIsolated(role.mainView()) && reviewIsolated(role.settingsView()), review) << review;
  }
}

class NativeReviewRunTest : public ::testing::Test {
 protected:
  void SetUp() override { host::test::testApplication(); }
  void TearDown() override {
    // Drops the fixture's reference first, then drains the queue, so that work the workspace left
    // behind runs while the service, the folder and `exits` still exist.
    app.reset();
    settle([] { return false; });
  }

  // Builds the workspace over the scripted service and the temporary folder. `bundle` is read
  // during this call, so a test that wants another identifier sets it beforehand.
  std::shared_ptr<UnifiedWorkspace> make(bool review, std::vector<std::string> arguments = {}) {
    UnifiedWorkspace::Dependencies made;
    made.makeHost = [this](bool reviewMode) {
      host::ZYLHostRole::Dependencies role;
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
      return std::make_unique<host::ZYLHostRole>(reviewMode, std::move(role));
    };
    made.standard = platform::UserDefaults("standard", folder.path());
    made.playerSuite = PlayerWorkspace::suite(review, folder.path());
    made.scanner = [] { return noHosts(); };
    made.startInspection = [] {};
    made.loginItem = [] { return LoginItemReading::notRegistered; };
    // Records the status in place of ending the test process; an empty `exits` means that no quit
    // was asked for.
    made.exit = [this](int status) { exits.push_back(status); };
    made.arguments = std::move(arguments);
    made.bundleIdentifier = bundle;
    // Reads `app` when called, not now: the member is assigned only after `create` returns.
    made.applicationDelegate = [this] { return app.get(); };
    app = UnifiedWorkspace::create(review, std::move(made));
    return app;
  }
  // Finishes without suspending and finds nothing, so no scan touches the network.
  static PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> noHosts() { co_return core::ZYLDiscoverySnapshot{}; }

  zyl::test::TempFolder folder;
  std::shared_ptr<host::test::ScriptedHostService> service = std::make_shared<host::test::ScriptedHostService>();
  std::string bundle = "com.zyl.stream.unified.review";
  std::vector<int> exits;
  std::shared_ptr<UnifiedWorkspace> app;
};

// No test clock is installed or passed, so the run has to finish without one. Role, window size
// and visibility are checked because a review run would work on them.
TEST_F(NativeReviewRunTest, OutsideReviewModeNothingIsWrittenOrChanged) {
  make(false);
  const auto before = app->settingsWindow->size();
  const fs::path out = folder.path() / "review";
  const auto run = app->runNativeReview(out.string());
  ASSERT_TRUE(settle([&] { return run.done(); }));
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(*app->role.current(), "Host");
  EXPECT_EQ(app->settingsWindow->size(), before);
  EXPECT_FALSE(app->mainWindow->isVisible());
}

TEST_F(NativeReviewRunTest, AFolderUnderARegularFileEndsTheRunAtOnce) {
  // The exit argument is given on purpose: with it a successful run asks to quit, which makes the
  // empty `exits` below meaningful.
  make(true, {"--native-review-exit"});
  const fs::path file = folder.path() / "plain";
  // A regular file in the place of the parent makes creating the `review` folder fail.
  std::ofstream(file) << "x";
  const auto run = app->runNativeReview((file / "review").string());
  // No wait comes first: it ends without the test clock.
  ASSERT_TRUE(settle([&] { return run.done(); }));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(*app->role.current(), "Host");
  EXPECT_EQ(*app->appearance.current(), "system");
  EXPECT_TRUE(exits.empty()) << "a failed run never terminates";
}

TEST_F(NativeReviewRunTest, AnInterruptedWaitWritesTheFailureReportAndEndsTheRun) {
  // Installed before the workspace is made and never advanced in this test, so a wait cannot run
  // out by itself.
  platform::ScopedTestClock clock;
  make(true, {"--native-review-exit"});
  // Neither of the two levels exists yet; the run has to create both.
  const fs::path out = folder.path() / "relative" / "review";
  const auto run = app->runNativeReview(out.string());
  // The clock stands still: the run waits in its first settle.
  ASSERT_TRUE(settle([&] { return fs::is_directory(out); }));
  // The folder appears before the wait begins. These extra rounds let the run get as far as it
  // can, so the check that it is not done shows it really is waiting.
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(run.done());
  run.cancel();
  // No clock is passed: the cancellation alone has to end the wait.
  ASSERT_TRUE(settle([&] { return run.done(); }));
  const auto report = readJson(out / "native-review.json");
  ASSERT_TRUE(report.is_object());
  // Compares the whole object, so a failure report with further keys would fail too.
  EXPECT_EQ(report, (platform::Json{{"passed", false}, {"error", "cancelled"}}));
  EXPECT_FALSE(fs::exists(out / "light-main-host.png")) << "its first capture comes after the wait";
  EXPECT_TRUE(exits.empty());
}

TEST_F(NativeReviewRunTest, AWholeRunWritesSeventeenCapturesAndTheReportThenAsksToTerminate) {
  platform::ScopedTestClock clock;
  // An identifier other than the fixture's review one makes `reviewBundle` false, and with it
  // `passed`, while the run still completes and asks to quit.
  bundle = "com.zyl.stream";
  make(true, {"--ui-review", "--native-review-exit"});
  app->startFrontend();  // no "--native-review-checks": no run of its own
  const fs::path out = folder.path() / "review";
  // An earlier capture of the same name is replaced.
  fs::create_directories(out);
  std::ofstream(out / "light-main-host.png") << "stale";
  const auto run = app->runNativeReview(out.string());
  ASSERT_TRUE(settle([&] { return run.done(); }, &clock));
  const auto report = readJson(out / "native-review.json");
  ASSERT_TRUE(report.is_object());
  // A failure report has no `checks`; dumping it shows the run's error in the test output.
  ASSERT_TRUE(report.contains("checks")) << report.dump(2);
  EXPECT_EQ(report.at("checks").size(), 19u);
  EXPECT_EQ(report.at("geometry").size(), 9u);
  EXPECT_FALSE(report.at("runtimeAcceptance"));
  EXPECT_EQ(report.at("bundle"), "com.zyl.stream");
  const auto& checks = report.at("checks");
  EXPECT_FALSE(checks.at("reviewBundle"));
  EXPECT_FALSE(report.at("passed")) << "one false check";
  // These fourteen must hold and `reviewBundle` must not. The remaining four of the nineteen are
  // counted but their values are not asserted.
  for (const char* name : {"singleDelegate", "mainSharedOwner", "settingsSharedOwner", "hostReviewActionsIsolated",
                           "hostStatsReviewScoped", "noNativeNetworkOrDevicesTested", "closeHidesMain",
                           "reopenMain", "separateSessionWindow", "pauseFixture", "commonApplyClearsDraft",
                           "defaultMain", "minimumMain", "hostMainFillsViewport"}) {
    EXPECT_TRUE(checks.at(name)) << name;
  }
  EXPECT_EQ(report.at("processID"), ::getpid());
  int captures = 0;
  // The comparison adds 0 or 1 per entry. The stale file has a capture's name, so it is replaced
  // and does not raise the total.
  for (const auto& entry : fs::directory_iterator(out)) captures += entry.path().extension() == ".png";
  EXPECT_EQ(captures, 17);
  std::ifstream replaced(out / "light-main-host.png", std::ios::binary);
  // A PNG file opens with eight fixed bytes. The stale text has five, so it could not pass for a
  // capture.
  std::string signature(8, '\0');
  replaced.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
  // The success report ends in the player's role and the quit.
  EXPECT_EQ(*app->role.current(), "Player");
  EXPECT_EQ(*app->appearance.current(), "system");
  // The quit may come after the run is done, so the clock keeps moving while it is awaited.
  EXPECT_TRUE(settle([&] { return !exits.empty(); }, &clock));
}

}  // namespace
}  // namespace zyl::player
