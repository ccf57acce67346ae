// Review mode's capture run on Qt under an Xvfb of the program's own: an
// empty workspace writes the 49 images, each a PNG of its window's size,
// the gates drawn over the session differ from the plain session, and the
// workspace is put back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <set>
#include <string>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/session_tool_view.hpp"
#include "stream-player/window/session_view.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

namespace fs = std::filesystem;

// 49 x 250 ms is already 12.25 s at best, so this leaves roughly ten times the shortest run.
constexpr int kWait = 120000;  // ms: 49 captures of at least 250 ms on a loaded machine

PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> noHosts() { co_return core::ZYLDiscoverySnapshot{}; }

// The folder is declared before the overrides that point into it, and these are in place before
// the constructor body calls testApplication().
class ReviewCaptureOnQt : public ::testing::Test {
 protected:
  ReviewCaptureOnQt() { host::test::testApplication(); }
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }
  void TearDown() override {
    // A run that failed halfway may still be going, so the workspace is shut down before it and
    // its windows are released.
    if (workspace) workspace->shutdown();
    workspace.reset();
    port.reset();
    // The run draws in both dark and light, and the appearance belongs to the whole application,
    // so it is set to light for whatever test follows.
    host::apply(host::HostAppearancePreference::light);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  std::shared_ptr<PlayerWorkspace> workspace;
  std::shared_ptr<QtPlayerWindows> port;
};

TEST_F(ReviewCaptureOnQt, AnEmptyWorkspaceWritesEveryImage) {
  const auto defaults = PlayerWorkspace::suite(true, folder.path() / "defaults");
  workspace = PlayerWorkspace::create(true, defaults, 0, noHosts, [] {});
  port = std::make_shared<QtPlayerWindows>(defaults);
  // Set before the workspace gets the port, so that every session and tool window the run opens
  // shows its real view.
  port->contents.session = SessionView::content(workspace);
  port->contents.tool = SessionToolView::content(workspace);
  workspace->windows = port;
  // With the list emptied, the run has to bring its own computers, and the check at the end can
  // tell whether it took them away again.
  for (const auto& computer : PlayerWorkspace::reviewComputers()) workspace->removeComputer(computer.id);
  ASSERT_TRUE(workspace->computers.current()->empty());

  const fs::path shots = folder.path() / "shots";
  ::testing::internal::CaptureStdout();
  workspace->captureRun(shots.string());
  // The image alone is not enough, as windows of the run may still be open when it is written. The
  // end is reached once only the manager remains.
  const bool ended = QTest::qWaitFor(
      [&] { return fs::exists(shots / "empty.png") && port->keys() == std::vector<std::string>{"manager"}; }, kWait);
  // Taken before the assertion, since a fatal failure returns from the test and would leave stdout
  // captured.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended) << "the run never ended";
  EXPECT_EQ(printed, "UI review captures: " + shots.string() + "\n");

  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(shots)) files.insert(entry.path().filename().string());
  EXPECT_EQ(files.size(), 49u);
  // Uses EXPECT because ASSERT needs a function returning void. An image that fails to load comes
  // back null, with width and height 0, and so fails the size checks too.
  const auto image = [&](const std::string& name) {
    QImage loaded;
    EXPECT_TRUE(loaded.load(QString::fromStdString((shots / (name + ".png")).string()), "PNG")) << name;
    return loaded;
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(file.ends_with(".png"));
    // Cuts the four characters of ".png", which `image` adds again: "dark-session.png" becomes
    // "dark-session".
    const QImage loaded = image(file.substr(0, file.size() - 4));
    EXPECT_GE(loaded.width(), 640);
    EXPECT_GE(loaded.height(), 360);
  }
  // The sizes that fit the test screen (1280 x 720) are exact.
  const struct {
    std::string name;
    QSize size;
  } exact[] = {
      {"dark-manager-minimum", {760, 560}},  {"light-settings-minimum", {760, 560}},
      {"dark-session-minimum", {640, 360}},  {"light-session-minimum", {640, 360}},
      {"dark-tool-gamepad-2", {860, 640}},   {"light-tool-shield-check", {860, 640}},
  };
  for (const auto& sample : exact) EXPECT_EQ(image(sample.name).size(), sample.size) << sample.name;

  // QImage compares pixels, so a gate that was never drawn would equal the plain session of the
  // same appearance and fail here.
  for (const std::string a : {"dark", "light"}) {
    const QImage plain = image(a + "-session");
    for (const char* gate : {"permission", "reconnect", "source", "identity", "revoked", "unknown"})
      EXPECT_NE(image(a + "-session-" + gate), plain) << a << " " << gate;
    EXPECT_NE(image(a + "-session-paused"), plain) << a;
  }

  EXPECT_TRUE(workspace->computers.current()->empty());
  EXPECT_EQ(*workspace->selected.current(), "review-lab");
  EXPECT_EQ(*workspace->state.current(), ReviewSessionState{});
  host::test::saveScreenshot(image("dark-session-permission"), "review-capture-dark-session-permission");
}

}  // namespace
}  // namespace zyl::player
