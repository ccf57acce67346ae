// Review mode's capture run through the recording port on the test clock:
// the 49 files of a complete run and what each shows, the workspace put
// back afterwards, a workspace with computers of its own, and the failures
// that skip a file or every file while the run still ends with its line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "platform/clock.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The names of a complete run, in the order they are taken.
std::vector<std::string> completeRun() {
  std::vector<std::string> names;
  for (const std::string a : {"dark", "light"}) {
    names.push_back(a + "-manager");
    names.push_back(a + "-manager-minimum");
    for (const char* icon : {"settings-2", "monitor", "keyboard", "captions", "shield-check", "wifi", "activity"})
      names.push_back(a + "-settings-" + icon);
    names.push_back(a + "-settings-minimum");
    for (const char* shape : {"", "-compact", "-bottom", "-minimum", "-paused", "-permission", "-reconnect", "-source",
                              "-identity", "-revoked", "-unknown"})
      names.push_back(a + "-session" + shape);
    for (const char* icon : {"gamepad-2", "activity", "shield-check"}) names.push_back(a + "-tool-" + icon);
  }
  names.push_back("empty");
  return names;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::set<std::string> pngs(const std::vector<std::string>& names) {
  std::set<std::string> files;
  for (const auto& name : names) files.insert(name + ".png");
  return files;
}

class ReviewCapture : public test::WorkspaceFixture {
 protected:
  // A review workspace with no computers.
  std::shared_ptr<PlayerWorkspace> emptyReview() {
    auto workspace = make(true);
    for (const auto& computer : PlayerWorkspace::reviewComputers()) workspace->removeComputer(computer.id);
    EXPECT_TRUE(workspace->computers.current()->empty());
    return workspace;
  }
  // The capture run to its end on the test clock; what it printed.
  std::string run(PlayerWorkspace& workspace, const fs::path& folder) {
    ::testing::internal::CaptureStdout();
    workspace.captureRun(folder.string());
    // Each capture waits 250 ms; 49 of them and some to spare.
    for (int turn = 0; turn < 80; ++turn) {
      mainQueue.runPending();
      clock.advance(250ms);
    }
    mainQueue.runPending();
    return ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> sizes() const {
    std::vector<std::string> found;
    for (const auto& call : windows->calls)
      if (call.starts_with("size ")) found.push_back(call);
    return found;
  }

  platform::ScopedTestClock clock;
  fs::path shots = folder.path() / "out" / "shots";
};

TEST_F(ReviewCapture, AnEmptyWorkspaceGetsTheCannedComputersForTheRunOnly) {
  const auto workspace = emptyReview();
  PlayerPreferences draft;
  draft.appearance = "light";
  workspace->setDraft(draft);
  windows->appearances.clear();

  EXPECT_EQ(run(*workspace, shots), "UI review captures: " + shots.string() + "\n");
  EXPECT_EQ(filesIn(shots), pngs(completeRun()));

  // What each file shows.
  const std::string session = "session:review-lab";
  const struct {
    const char* file;
    std::string window;
  } shown[] = {
      {"dark-manager", "manager"},
      {"light-settings-wifi", "settings"},
      {"dark-session-minimum", session},
      {"light-session-revoked", session},
      {"dark-tool-gamepad-2", "tool:Perangkat sesi:review-lab"},
      {"light-tool-activity", "tool:Diagnostik/Laporan:review-lab"},
      {"dark-tool-shield-check", "tool:Izin sesi:review-lab"},
      {"empty", "manager"},
  };
  for (const auto& sample : shown)
    EXPECT_EQ(contents(shots / (std::string(sample.file) + ".png")), "image of " + sample.window) << sample.file;

  // The windows' sizes, each pass alike.
  std::vector<std::string> pass{"size manager 760x560",         "size manager 1040x760",
                                "size settings 760x560",        "size settings 1040x720",
                                "size " + session + " 640x360", "size " + session + " 1280x760"};
  std::vector<std::string> both = pass;
  both.insert(both.end(), pass.begin(), pass.end());
  EXPECT_EQ(sizes(), both);

  // Put back: no computers, the draft's appearance, only the manager open,
  // no results or sessions; the selection stays where the run left it.
  EXPECT_TRUE(workspace->computers.current()->empty());
  EXPECT_EQ(*workspace->selected.current(), "review-lab");
  EXPECT_EQ(workspace->draft.current()->appearance, "light");
  EXPECT_EQ(windows->appearances,
            (std::vector<AppearanceChoice>{AppearanceChoice::dark, AppearanceChoice::light, AppearanceChoice::light}));
  EXPECT_EQ(windows->keys(), std::vector<std::string>{"manager"});
  EXPECT_TRUE(workspace->results.current()->empty());
  EXPECT_EQ(*workspace->state.current(), ReviewSessionState{});
  EXPECT_EQ(*workspace->settingsCategory.current(), SettingsCategory::video);
  EXPECT_EQ(suite(true).object(PlayerWorkspace::kComputersKey), std::nullopt) << "review persists nothing";
}

TEST_F(ReviewCapture, AWorkspaceWithComputersOfItsOwnKeepsThem) {
  const auto workspace = make(true);
  const std::string own = workspace->addComputer("OWN", "192.0.2.99", "Linux");
  const std::vector<PlayerComputer> before = *workspace->computers.current();
  ASSERT_EQ(*workspace->selected.current(), own);

  run(*workspace, shots);
  EXPECT_EQ(filesIn(shots), pngs(completeRun()));
  EXPECT_EQ(contents(shots / "dark-session.png"), "image of session:" + own);
  EXPECT_EQ(contents(shots / "light-tool-activity.png"), "image of tool:Diagnostik/Laporan:" + own);
  EXPECT_EQ(*workspace->computers.current(), before);
  EXPECT_EQ(*workspace->selected.current(), own);
}

TEST_F(ReviewCapture, FailuresSkipTheirFilesAndTheRunStillEnds) {
  // A folder that cannot be made: nothing written, the line printed.
  std::ofstream(folder.path() / "plain") << "a file";
  const fs::path impossible = folder.path() / "plain" / "shots";
  const auto first = emptyReview();
  EXPECT_EQ(run(*first, impossible), "UI review captures: " + impossible.string() + "\n");
  EXPECT_FALSE(fs::exists(impossible));
  EXPECT_EQ(windows->keys(), std::vector<std::string>{"manager"});

  // A window without content, and a link planted at a temporary name, skip
  // only their own files; the link's target is left alone.
  fs::create_directories(shots);
  const fs::path outside = folder.path() / "outside";
  std::ofstream(outside) << "untouched";
  fs::create_symlink(outside, shots / ".dark-manager.png.partial");
  windows->blank = {"settings"};
  const auto second = emptyReview();
  run(*second, shots);
  std::set<std::string> expected;
  for (const auto& name : completeRun()) {
    if (name.find("-settings-") == std::string::npos && name != "dark-manager") expected.insert(name + ".png");
  }
  expected.insert(".dark-manager.png.partial");
  EXPECT_EQ(filesIn(shots), expected);
  EXPECT_EQ(contents(outside), "untouched");
}

}  // namespace
}  // namespace zyl::player
