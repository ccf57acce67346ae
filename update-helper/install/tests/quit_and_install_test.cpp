// The hand-over at quit, end to end below the shell: an application
// process whose update client hands a ready update to the helper copy and
// exits; the copy waits for that exit, installs into the test's prefix,
// and the next client shows "idle" with the new release installed.
#include <stdlib.h>
#include <unistd.h>

#include "stream-player/update/tests/updater_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "update-helper/install/tests/install_fixture.hpp"

namespace zyl::player::test {
namespace {

namespace fs = std::filesystem;
namespace helper = updates::test;

constexpr const char* kApplicationRole = "ZYL_QUIT_TEST_APPLICATION_ROOT";
constexpr const char* kPreparedRoot = "ZYL_QUIT_TEST_PREPARED_ROOT";

class QuitAndInstall : public UpdaterTest {
 protected:
  // The locations below `root`: the installation at its package prefix, the
  // helper's test variant as the installed helper.
  void place(const fs::path& root) {
    locations_.cache = root / "cache/com.zyl.stream/updates/linux-amd64";
    locations_.preferences = root / "support/com.zyl.stream/automatic-updates";
    locations_.bundle = root / "install" / updates::packagePrefix();
    locations_.helper = ZYL_UPDATE_HELPER_TEST;
  }

  static std::string self() { return fs::read_symlink("/proc/self/exe").string(); }
  static std::string filter() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  }
};

TEST_F(QuitAndInstall, TheHelperCopyInstallsOnceTheApplicationHasExited) {
  if (const char* root = std::getenv(kApplicationRole)) {
    // The application: a ready update, automatic updates on, a quit with
    // every activity stopped.
    place(root);
    const auto updater = make("1.3.9");
    ASSERT_EQ(state(*updater).status, "ready");
    updater->installOnExit(true);
    EXPECT_EQ(state(*updater).error, "");
    return;
  }
  const char* prepared = std::getenv(kPreparedRoot);
  if (prepared == nullptr) {
    // A downloaded, verified update of 1.4.0 and the installation of 1.3.9.
    place(root_.path());
    fs::create_directories(locations_.cache);
    fs::permissions(locations_.cache, fs::perms(0700));
    const auto work = root_.path() / "work";
    helper::writeFixturePackage(work, helper::PackageVariant::good, locations_.cache / "package.deb");
    fs::remove_all(work);
    writeFile(locations_.cache / "ready.tsv", helper::readyRecord(locations_.cache / "package.deb"));
    writeState("status\tready\nversion\t1.4.0\n");
    writeAutomatic("1");
    helper::installedTree(root_.path() / "install", "1.3.9");
  }
  if (prepared == nullptr && ::geteuid() == 0) {
    // The helper refuses root: the rest runs as "nobody", over files of its own.
    fs::permissions(root_.path(), fs::perms(0711));
    for (const auto* folder : {"cache", "support", "install"}) helper::giveToNobody(root_.path() / folder);
    const auto [status, output] = zyl::test::runToEnd(
        "/usr/bin/setpriv",
        {"--reuid=" + std::to_string(helper::nobodyUser()), "--regid=" + std::to_string(helper::nobodyGroup()),
         "--clear-groups", "--", "/usr/bin/env", std::string(kPreparedRoot) + "=" + root_.path().string(), self(),
         filter()},
        std::chrono::seconds(240));
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  const fs::path root = prepared != nullptr ? fs::path(prepared) : root_.path();
  place(root);

  zyl::test::ChildProcess application(
      self(), {filter()},
      {{kApplicationRole, root.string()}, {"ZYL_UPDATE_TEST_ORIGIN", helper::kTestOrigin},
       {"XDG_DATA_HOME", (root / "support").string()}});
  const auto ended = application.wait(std::chrono::seconds(60));
  ASSERT_EQ(ended, 0) << application.remainingOutput(std::chrono::seconds(1));

  // The copy runs on its own now; its record is the sign it is done.
  const auto giveUp = std::chrono::steady_clock::now() + 90s;
  while (contents(locations_.cache / "state.tsv") == "status\tready\nversion\t1.4.0\n") {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the helper copy never recorded an outcome";
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(contents(locations_.cache / "state.tsv"), "status\tcurrent\nversion\t1.4.0\n");
  EXPECT_EQ(helper::treeVersion(locations_.bundle), "1.4.0");
  EXPECT_EQ(modeOf(locations_.cache / "zyl-update-helper"), 0700u);

  const auto next = make(helper::treeVersion(locations_.bundle));
  EXPECT_EQ(state(*next).status, "idle");
  EXPECT_EQ(state(*next).error, "");
  EXPECT_EQ(next->installed(), "1.4.0");
}

}  // namespace
}  // namespace zyl::player::test
