#pragma once
// A client over a folder of the test's own: the scripted helper installed where
// the client looks for the helper, a test clock (so the 1 s poll runs only
// when a test moves time) and a main queue the test drives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-player/update/desktop_updater.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player::test {

using namespace std::chrono_literals;

inline constexpr std::uint64_t kStart = 1'700'000'000;  // the test clock's Unix seconds

// One start of the scripted helper: its argv (argv[0] first), the descriptors it held
// and whether 0, 1 and 2 were the null device.
struct ScriptedRun {
  std::vector<std::string> argv;
  std::string descriptors;
  bool standardOnNull = false;
};

inline std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline mode_t modeOf(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    locations_.cache = root_.path() / "cache" / "com.zyl.stream" / "updates" / "linux-amd64";
    locations_.preferences = root_.path() / "support" / "com.zyl.stream" / "automatic-updates";
    locations_.bundle = root_.path() / "bundle";
    locations_.helper = locations_.bundle / "lib" / "zyl-stream" / "zyl-update-helper";
    std::filesystem::create_directories(locations_.cache);
    std::filesystem::permissions(locations_.cache, std::filesystem::perms(0700));
    std::filesystem::create_directories(locations_.helper.parent_path());
    std::filesystem::copy_file(ZYL_SCRIPTED_UPDATE_HELPER, locations_.helper);
    std::filesystem::permissions(locations_.helper, std::filesystem::perms(0755));
  }

  std::shared_ptr<DesktopUpdater> make(std::string installed = "1.3.9", bool review = false) {
    auto updater = DesktopUpdater::create(review, std::move(installed), locations_);
    settle(*updater);
    return updater;
  }

  // Runs the main queue until the client has nothing under way.
  void settle(const DesktopUpdater& updater) {
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!(queue_.runPending() == 0 && updater.settled())) {
      // The reads, writes and the helper run on other threads and processes.
      std::this_thread::sleep_for(200us);
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the client did not settle";
    }
  }

  // Moves the test clock, so the poll runs once, and waits for its work.
  void tick(const DesktopUpdater& updater, platform::Nanoseconds by = 1s) {
    clock_.advance(by);
    settle(updater);
  }

  void writeState(const std::string& text) { writeFile(locations_.cache / "state.tsv", text); }
  void writeAutomatic(const std::string& text) { writeFile(locations_.preferences, text); }

  // What the scripted helper does when started for `operation`.
  void plan(const std::string& operation, int exitStatus, const std::map<std::string, std::string>& files = {}) {
    const auto folder = locations_.cache / "helper-plan" / operation;
    std::filesystem::remove_all(folder);
    for (const auto& [name, text] : files) writeFile(folder / name, text);
    writeFile(folder / "exit", std::to_string(exitStatus));
  }

  std::vector<ScriptedRun> runs() const {
    std::vector<ScriptedRun> found;
    std::istringstream lines(contents(locations_.cache / "helper-runs.tsv"));
    for (std::string line; std::getline(lines, line);) {
      ScriptedRun run;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) {
        if (field.rfind("fds=", 0) == 0) run.descriptors = field.substr(4);
        else if (field.rfind("null=", 0) == 0) run.standardOnNull = field == "null=yes";
        else run.argv.push_back(field);
      }
      found.push_back(std::move(run));
    }
    return found;
  }

  std::vector<std::string> expectedArgv(const std::string& operation, const std::string& installed = "1.3.9") const {
    return {locations_.helper.string(), operation, "linux", "amd64", installed, locations_.cache.string()};
  }

  static DesktopUpdater::State state(const DesktopUpdater& updater) { return *updater.state().current(); }

  zyl::test::TempFolder root_;
  platform::ScopedTestClock clock_{1h, platform::WallTime(std::chrono::seconds(kStart))};
  platform::TestMainQueue queue_;
  UpdateLocations locations_;
};

}  // namespace zyl::player::test
