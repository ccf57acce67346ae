/*
 * Checks that the program can start a copy of itself that is cut off from its parent's output and
 * descriptors, and that a failed start comes back as an error. The copy is this same test binary,
 * told by its arguments to run only the disabled child test. The child writes what it sees to the
 * file named by an environment variable, and the parent waits for that file and reads it.
 */
#include "platform/launcher/own_executable.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::platform::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMarker = "ZYL_OWN_EXECUTABLE_MARKER";

// A link that cannot be read gives "?" instead of ending the child with an exception.
std::string linkOf(const char* path) {
  std::error_code error;
  const auto target = fs::read_symlink(path, error);
  return error ? "?" : target.string();
}

// What the copy started by the test below runs: it records where its
// output goes and which descriptors it holds. Disabled, so that only a
// copy asked for it by name runs it.
TEST(OwnExecutableChild, DISABLED_RecordsItsStart) {
  // Without the variable there is nowhere to write, as when somebody runs the disabled tests by
  // hand.
  const char* marker = std::getenv(kMarker);
  if (marker == nullptr) GTEST_SKIP();
  std::ostringstream record;
  record << "stdout=" << linkOf("/proc/self/fd/1") << "\n";
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    record << "fd=" << linkOf(entry.path().c_str()) << "\n";
  }
  // The parent reads the marker as soon as it exists, so the record is completed under another
  // name and renamed into place in one step.
  const auto temporary = std::string(marker) + ".part";
  std::ofstream(temporary) << record.str();
  fs::rename(temporary, marker);
}

TEST(OwnExecutable, StartsADetachedCopyThatInheritsNoOutputOrDescriptor) {
  const test::TempFolder folder;
  const auto marker = folder.path() / "started";
  const test::ScopedEnvironment environment(kMarker, marker.string());
  // A descriptor of ours the copy must not keep open.
  const auto held = folder.path() / "held";
  std::ofstream(held) << "x";
  // fopen() without the "e" flag leaves close-on-exec unset, so this descriptor would survive into
  // the copy unless the start takes care of it.
  std::FILE* open = std::fopen(held.c_str(), "r");
  ASSERT_NE(open, nullptr);

  const auto error = startOwnExecutable(
      {"--gtest_also_run_disabled_tests", "--gtest_filter=OwnExecutableChild.DISABLED_RecordsItsStart"});
  std::fclose(open);
  ASSERT_FALSE(error) << error->description;

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(marker));
  std::ifstream in(marker);
  std::string line;
  // The child writes its stdout line first; the lines after it are descriptors, none of which may
  // be the held file.
  std::getline(in, line);
  EXPECT_EQ(line, "stdout=/dev/null");
  while (std::getline(in, line)) EXPECT_NE(line, "fd=" + held.string());
}

TEST(OwnExecutable, AFailedStartIsADomainError) {
  const struct {
    // A relative path is refused as an invalid argument, a missing absolute one with the system's
    // own code, and both descriptions must name the program.
    fs::path executable;
    int code;
  } cases[] = {{"relative/zyl-stream", EINVAL}, {"/nonexistent/zyl-stream", ENOENT}};
  for (const auto& c : cases) {
    const auto error = startExecutable(c.executable, {"--mobile-client"});
    ASSERT_TRUE(error) << c.executable;
    EXPECT_EQ(error->domain, kLauncherDomain);
    EXPECT_EQ(error->code, c.code) << c.executable;
    EXPECT_NE(error->description.find("zyl-stream"), std::string::npos);
  }
}

}  // namespace
}  // namespace zyl::platform::launcher
