// The client with the real helper program (its test variant) in place of
// the scripted helper: one "check" against the loopback HTTPS feed server. The helper
// refuses to run as root, so as root the test runs itself again as
// "nobody", the files' owner then being the client's own user.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "stream-player/update/tests/updater_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/test_authority.hpp"
#include "update-helper/tests/support/feed_server.hpp"
#include "update-helper/tests/support/helper_process.hpp"

namespace zyl::player::test {
namespace {

TEST_F(UpdaterTest, TheRealHelpersCheckShowsTheFeedsRelease) {
  if (::geteuid() == 0) {
    const auto* name = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto [status, output] = zyl::test::runToEnd(
        "/usr/bin/setpriv",
        {"--reuid=" + std::to_string(updates::test::nobodyUser()),
         "--regid=" + std::to_string(updates::test::nobodyGroup()), "--clear-groups", "--",
         std::filesystem::read_symlink("/proc/self/exe").string(),
         std::string("--gtest_filter=") + name->test_suite_name() + "." + name->name()},
        std::chrono::seconds(90));
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  const zyl::test::TestAuthority authority("update client test authority");
  const updates::test::FeedServer server(authority);
  authority.writePem(root_.path() / "authority.pem");
  const zyl::test::ScopedEnvironment origin("ZYL_UPDATE_TEST_ORIGIN", server.origin());
  const zyl::test::ScopedEnvironment trust("ZYL_UPDATE_TEST_CA_FILE", (root_.path() / "authority.pem").string());
  writeFile(server.root() / "updates/linux-amd64.tsv",
            "schema\t1\nplatform\tlinux\narchitecture\tamd64\nversion\t1.4.0\n"
            "url\t" + server.origin() + "/downloads/ZYL-Stream-Linux-1.4.0-amd64.deb\n"
            "sha256\t" + std::string(64, 'a') + "\nbytes\t1000\n");
  locations_.helper = ZYL_UPDATE_HELPER_TEST;

  const auto updater = make();
  updater->check();
  settle(*updater);
  const auto shown = state(*updater);
  EXPECT_EQ(shown.status, "available");
  EXPECT_EQ(shown.latest, "1.4.0");
  EXPECT_EQ(shown.error, "");
  EXPECT_EQ(contents(locations_.cache / "state.tsv"), "status\tavailable\nversion\t1.4.0\n");
}

}  // namespace
}  // namespace zyl::player::test
