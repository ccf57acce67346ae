// "apply-admin" as root (the tests' own user in CI), for a cache of
// "nobody": the checks of the cache, the swap of a tree of root's, dpkg
// for a tree that dpkg owns, and the user's cache left exactly as it was.
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "update-helper/install/tests/install_fixture.hpp"
#include "update-helper/native.hpp"

namespace zyl::updates {
namespace {

using namespace test;

void dpkg(const std::vector<std::string>& arguments) {
  std::vector<std::string> line = {"/usr/bin/dpkg"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  std::string report;
  ASSERT_EQ(native::run(line, &report), 0) << report;
}

class AdministratorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    root_.emplace();
    system_ = root_->path();
    fs::permissions(folder_.path(), fs::perms(0711));
    home_ = folder_.path() / "home";
    cache_ = home_ / ".cache/com.zyl.stream/updates/linux-amd64";
    fs::create_directories(cache_);
    fs::permissions(cache_, fs::perms(0700));
    giveToNobody(home_);
    environment_ = {{"ZYL_UPDATE_TEST_ORIGIN", kTestOrigin},
                    {"ZYL_UPDATE_TEST_HOME", home_.string()},
                    {"PKEXEC_UID", std::to_string(nobodyUser())}};
  }

  // A package of 1.4.0 and its ready.tsv in the user's cache; `control`
  // adds files to its control archive.
  void packageReady(const std::map<std::string, std::string>& control = {}) {
    const auto root = folder_.path() / "work/root";
    fs::remove_all(folder_.path() / "work");
    writeFixtureTree(root, PackageVariant::good);
    for (const auto& [name, bytes] : control) put(root / "DEBIAN" / name, bytes, fs::perms(0755));
    tools::packTree(root, kFixtureVersion, cache_ / "package.deb", ZYL_TEST_SIGNING_KEY);
    fs::remove_all(folder_.path() / "work");
    put(cache_ / "ready.tsv", readyRecord(cache_ / "package.deb"));
    giveToNobody(cache_);
  }

  HelperResult runAsRoot(const fs::path& target, const std::map<std::string, std::string>& extra = {}) {
    auto environment = environment_;
    for (const auto& [name, value] : extra) environment[name] = value;
    return runHelper(ZYL_UPDATE_HELPER_TEST,
                     {"apply-admin", "linux", "amd64", "1.3.9", cache_.string(), "0", target.string()}, environment,
                     RunAs::self);
  }

  zyl::test::TempFolder folder_;
  std::optional<RootFolder> root_;
  fs::path system_;
  fs::path home_;
  fs::path cache_;
  std::map<std::string, std::string> environment_;
};

TEST_F(AdministratorRun, SwapsATreeOfRootsFromRootsOwnCopies) {
  packageReady();
  const auto target = installedTree(system_, "1.3.9");
  const auto cache = snapshot(cache_);
  expectSucceeded(runAsRoot(target));
  EXPECT_EQ(treeVersion(target), "1.4.0");
  EXPECT_EQ(snapshot(cache_), cache) << "root writes nothing into the user's cache";
  EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"zyl-stream"});
}

TEST_F(AdministratorRun, UpdatesATreeThatDpkgOwnsThroughDpkg) {
  const auto dpkgRoot = system_ / "dpkg-root";
  const auto admin = dpkgRoot / "var/lib/dpkg";
  for (const auto* folder : {"updates", "info", "triggers"}) fs::create_directories(admin / folder);
  put(admin / "status", "");
  put(admin / "available", "");
  // The installed release, put there by dpkg itself.
  const auto old = system_ / "old.deb";
  writeFixtureTree(system_ / "old-root", PackageVariant::good, "1.3.9");
  tools::packTree(system_ / "old-root", "1.3.9", old, ZYL_TEST_SIGNING_KEY);
  dpkg({"--root=" + dpkgRoot.string(), "--admindir=" + admin.string(), "--install", old.string()});
  const auto target = dpkgRoot / packagePrefix();
  ASSERT_EQ(treeVersion(target), "1.3.9");

  const std::map<std::string, std::string> hooks = {{"ZYL_UPDATE_TEST_DPKG_ROOT", dpkgRoot.string()}};
  packageReady({{"postinst", "#!/bin/sh\nexit 0\n"}});
  expectFailed(runAsRoot(target, hooks), "signature");
  EXPECT_EQ(treeVersion(target), "1.3.9") << "a package with a maintainer script is never installed";

  packageReady();
  const auto cache = snapshot(cache_);
  expectSucceeded(runAsRoot(target, hooks));
  EXPECT_EQ(treeVersion(target), "1.4.0");
  std::string version;
  ASSERT_EQ(native::run({"/usr/bin/dpkg-query", "--admindir=" + admin.string(), "-W", "-f=${Version}", "zyl-stream"},
                        &version),
            0);
  EXPECT_EQ(version, "1.4.0") << "dpkg's database knows the new release";
  EXPECT_EQ(snapshot(cache_), cache);
}

TEST_F(AdministratorRun, RefusesACacheThatIsNotTheRequestingUsersOwn) {
  const struct {
    const char* what;
    std::function<void(const fs::path& cache, const fs::path& folder)> spoil;
    std::map<std::string, std::string> environment;
    const char* word;
  } cases[] = {
      {"a cache of root's", [](const fs::path& cache, const fs::path&) { ASSERT_EQ(::chown(cache.c_str(), 0, 0), 0); }, {},
       "cache_owner"},
      {"another requesting user", {}, {{"PKEXEC_UID", "4242"}}, "cache_owner"},
      {"no requesting user", {}, {{"PKEXEC_UID", ""}}, "cache_owner"},
      {"a cache reached through a link",
       [](const fs::path& cache, const fs::path& folder) {
         const auto updates = cache.parent_path();
         const auto elsewhere = folder / "elsewhere";
         fs::rename(updates, elsewhere);
         fs::create_directory_symlink(elsewhere, updates);
       },
       {}, "cache_path"},
      {"a package that is a pipe",
       [](const fs::path& cache, const fs::path&) {
         fs::remove(cache / "package.deb");
         ASSERT_EQ(::mkfifo((cache / "package.deb").c_str(), 0600), 0);
         giveToNobody(cache / "package.deb");
       },
       {}, "checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_ / ".cache");
    fs::remove_all(folder_.path() / "elsewhere");
    fs::create_directories(cache_);
    fs::permissions(cache_, fs::perms(0700));
    giveToNobody(home_);
    packageReady();
    const auto target = installedTree(system_ / c.what, "1.3.9");
    if (c.spoil) c.spoil(cache_, folder_.path());
    const auto cache = snapshot(home_);
    expectFailed(runAsRoot(target, c.environment), c.word);
    EXPECT_EQ(treeVersion(target), "1.3.9");
    EXPECT_EQ(snapshot(home_), cache);
  }
}

TEST_F(AdministratorRun, IsRefusedSilentlyToAnyoneButRootAndToOtherWordCounts) {
  packageReady();
  const auto target = installedTree(system_, "1.3.9");
  const auto cache = snapshot(cache_);
  auto result = runHelper(ZYL_UPDATE_HELPER_TEST,
                          {"apply-admin", "linux", "amd64", "1.3.9", cache_.string(), "0", target.string()},
                          environment_, RunAs::unprivileged);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output + result.errors, "");
  result = runHelper(ZYL_UPDATE_HELPER_TEST, {"apply-admin", "linux", "amd64", "1.3.9", cache_.string()}, environment_,
                     RunAs::self);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output + result.errors, "");
  EXPECT_EQ(treeVersion(target), "1.3.9");
  EXPECT_EQ(snapshot(cache_), cache);
}

}  // namespace
}  // namespace zyl::updates
