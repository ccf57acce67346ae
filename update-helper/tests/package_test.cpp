/*
 * Tests package checking at three depths, on files made on the spot: the digest of one file, the
 * check of an unpacked application tree, and verification of a whole package in the cache. The
 * tree tests spoil a signed fixture tree and expect a plain false. The package tests pack a
 * fixture, describe it in a Release and expect one error word, or "" for success. The Verify
 * constructor calls configure with a cache folder of the test's own, and package() then names a
 * file in that folder.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "update-helper/application_check.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/mounted.hpp"
#include "update-helper/native.hpp"
#include "update-helper/package.hpp"
#include "update-helper/settings.hpp"
#include "update-helper/tests/support/failure_word.hpp"
#include "update-helper/tests/support/package_fixtures.hpp"
#include "update-helper/tools/package_builder.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

namespace fs = std::filesystem;
using test::failureOf;
using test::PackageVariant;

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line can read it back. An existing file is truncated.
void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(Digest, IsTheLowerCaseSha256OfTheFile) {
  const zyl::test::TempFolder folder;
  put(folder.path() / "abc", "abc");
  // A fixed, published value, so this line does not depend on any other hashing code of the
  // helper.
  EXPECT_EQ(digest(folder.path() / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // More than one block.
  put(folder.path() / "large", std::string(3 * 65536 + 5, 'a'));
  // 196,613 bytes: three times 64 KiB and five more, so the last piece read is a short one. The
  // expected value comes from hashing the same bytes in memory.
  EXPECT_EQ(digest(folder.path() / "large"), lowerHex(bytesSha256(std::string(3 * 65536 + 5, 'a'))));
  // The link leads to a file that has just been hashed without trouble, so the refusal is about
  // the link and not about what it points to.
  fs::create_symlink(folder.path() / "abc", folder.path() / "link");
  EXPECT_EQ(failureOf([&] { digest(folder.path() / "link"); }), "cache_read");
  EXPECT_EQ(failureOf([&] { digest(folder.path() / "missing"); }), "cache_read");
  EXPECT_EQ(failureOf([&] { digest(folder.path()); }), "cache_read");
}

// apple_app on trees laid out directly, without a package.
class ApplicationCheck : public ::testing::Test {
 protected:
  // Returns the application folder inside root, not root itself. The tests can therefore move
  // files to folder_.path() and have them outside the tree being checked.
  fs::path tree(PackageVariant variant) { return test::writeFixtureTree(folder_.path() / "root", variant); }
  zyl::test::TempFolder folder_;
};

TEST_F(ApplicationCheck, PassesTheSignedTreeOfTheExpectedVersion) {
  const auto application = tree(PackageVariant::good);
  EXPECT_TRUE(apple_app(application, test::kFixtureVersion));
  // An empty expected version means that any version will do; the rest of the check still applies.
  EXPECT_TRUE(apple_app(application, ""));
  EXPECT_FALSE(apple_app(application, "1.4.1"));
  EXPECT_FALSE(apple_app(application, "01.4.0"));  // the text, not the number
}

TEST_F(ApplicationCheck, PassesAnySignedVersionWhenNoneIsExpected) {
  // This tree is properly signed but carries a version other than kFixtureVersion. The first call
  // shows that the tree itself is in order, so the second can only fail on the version.
  const auto application = tree(PackageVariant::innerVersionDiffers);
  EXPECT_TRUE(apple_app(application, ""));
  EXPECT_FALSE(apple_app(application, test::kFixtureVersion));
}

// All cases share one tree. Each makes a single change and takes it back, and the lambdas hold
// application and lib by reference, so both must outlive the table. A new case needs an undo that
// restores names, link targets and modes exactly.
TEST_F(ApplicationCheck, RefusesATreeChangedAfterSigning) {
  const auto application = tree(PackageVariant::good);
  const auto lib = application / "lib/zyl-stream";
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::function<void()> undo;
  } cases[] = {
      {"a link out of the tree", [&] { fs::create_symlink("/etc/passwd", lib / "outside"); },
       [&] { fs::remove(lib / "outside"); }},
      {"a link out through another link", [&] { fs::create_symlink("../../..", lib / "up"); },
       [&] { fs::remove(lib / "up"); }},
      {"a listed file gone", [&] { fs::rename(lib / "libexample.so.1", folder_.path() / "aside"); },
       [&] { fs::rename(folder_.path() / "aside", lib / "libexample.so.1"); }},
      {"a listed file replaced by a link", [&] {
         // The real file goes outside the tree, so it does not count as an unlisted file. The link
         // that takes its place leads to application/share, still inside the tree: the refusal is
         // for the changed kind of entry, not for a link that leaves.
         fs::rename(lib / "libexample.so.1", folder_.path() / "aside");
         fs::create_symlink("../../share/zyl-stream/ZYLSmart/sdk-manifest.json", lib / "libexample.so.1");
       },
       [&] {
         fs::remove(lib / "libexample.so.1");
         fs::rename(folder_.path() / "aside", lib / "libexample.so.1");
       }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo((lib / "pipe").c_str(), 0600), 0); }, [&] { fs::remove(lib / "pipe"); }},
      {"bin/ writable by the group", [&] { fs::permissions(application / "bin", fs::perms(0775)); },
       [&] { fs::permissions(application / "bin", fs::perms(0755)); }},
      {"the executable writable by others", [&] { fs::permissions(application / kBundleExecutable, fs::perms(0757)); },
       [&] { fs::permissions(application / kBundleExecutable, fs::perms(0755)); }},
      {"the root writable by others", [&] { fs::permissions(application, fs::perms(0757)); },
       [&] { fs::permissions(application, fs::perms(0755)); }},
      {"a new link that stays inside", [&] { fs::create_symlink("libexample.so.1", lib / "inside"); },
       [&] { fs::remove(lib / "inside"); }},
      {"a new folder", [&] { fs::create_directory(lib / "plugins"); }, [&] { fs::remove(lib / "plugins"); }},
      {"a listed file made setuid", [&] { fs::permissions(application / kBundleExecutable, fs::perms(04755)); },
       [&] { fs::permissions(application / kBundleExecutable, fs::perms(0755)); }},
      {"a listed file made executable", [&] { fs::permissions(lib / "libexample.so.1", fs::perms(0755)); },
       [&] { fs::permissions(lib / "libexample.so.1", fs::perms(0644)); }},
      {"a folder made sticky", [&] { fs::permissions(lib, fs::perms(01755)); },
       [&] { fs::permissions(lib, fs::perms(0755)); }},
      {"a listed link pointing elsewhere", [&] {
         // The new target also lies inside the tree, so a check that looks only for links leading
         // out would miss this. The target has to be compared with the one that was signed.
         fs::remove(lib / "libexample.so");
         fs::create_symlink("../../bin/zyl-stream", lib / "libexample.so");
       },
       [&] {
         fs::remove(lib / "libexample.so");
         fs::create_symlink("libexample.so.1", lib / "libexample.so");
       }},
      {"no listing signature", [&] {
         // The listing itself stays as it was; only the signature beside it, the same name with
         // ".sig" added, is moved out of the tree.
         fs::rename(application / (std::string(kBundleListing) + ".sig"), folder_.path() / "aside");
       },
       [&] { fs::rename(folder_.path() / "aside", application / (std::string(kBundleListing) + ".sig")); }},
  };
  for (const auto& c : cases) {
    c.spoil();
    EXPECT_FALSE(apple_app(application, test::kFixtureVersion)) << c.what;
    c.undo();
    // Shows that the undo worked, so the next refusal belongs to the next change alone. It asserts
    // because a tree left spoiled would make every later case pass for the wrong reason.
    ASSERT_TRUE(apple_app(application, test::kFixtureVersion)) << "after undoing " << c.what;
  }
  // A missing folder is answered with false, not with an exception.
  EXPECT_FALSE(apple_app(folder_.path() / "missing", ""));
  // Giving a file away needs root. The change is not undone, so this has to stay the last step on
  // the tree.
  if (::geteuid() == 0) {
    // A file of another user, whatever its mode, might have been changed by him.
    ASSERT_EQ(::lchown((lib / "libexample.so.1").c_str(), 4242, 4242), 0);
    EXPECT_FALSE(apple_app(application, test::kFixtureVersion));
  }
}

TEST_F(ApplicationCheck, RefusesASignedRecordOfAnotherIdentityOrArchitecture) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"identifier", "com.example.other"}, {"architecture", "arm64"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Each round starts from a fresh tree, so the second record differs in its architecture only.
    // In the first round there is nothing to remove, which is not an error.
    fs::remove_all(folder_.path() / "root");
    const auto application = tree(PackageVariant::good);
    test::resignRecord(application, c.key, c.value);
    // Asked without a version as well, so that the refusal cannot come from the version
    // comparison.
    EXPECT_FALSE(apple_app(application, ""));
    EXPECT_FALSE(apple_app(application, test::kFixtureVersion));
  }
}

// verify over the cache folder of a run, one package per case.
class Verify : public ::testing::Test {
 protected:
  // folder_ is declared before cache_ and so is built first; swapping the two members would make
  // this initialiser use an unbuilt folder.
  Verify() : cache_(folder_.path() / "updates/linux-amd64") {
    fs::create_directories(cache_);
    configure({cache_, "linux", "amd64", "1.0.0"});
  }

  // The package of `variant` under its own name, and the release that
  // describes it exactly.
  Release packed(PackageVariant variant) {
    // The number of the variant keeps the files of several variants apart when one test packs more
    // than one, as the loop over the wrong packages does.
    const auto work = folder_.path() / ("work-" + std::to_string(static_cast<int>(variant)));
    const auto file = folder_.path() / ("package-" + std::to_string(static_cast<int>(variant)) + ".deb");
    test::writeFixturePackage(work, variant, file);
    fs::remove_all(work);
    return described(file);
  }

  // Copies the file into place as the package of a release that describes
  // it exactly.
  Release described(const fs::path& file) {
    Release release;
    release.platform = "linux";
    release.architecture = "amd64";
    // The version is the fixture's whatever the package holds. For innerVersionDiffers the release
    // and the package therefore disagree, which is what that case needs.
    release.version = test::kFixtureVersion;
    release.sha256 = digest(file);
    release.bytes = fs::file_size(file);
    // Overwriting lets one test put several packages in place in turn. The signature is replaced
    // along with the package, since an old one would not fit the new bytes.
    fs::copy_file(file, package(), fs::copy_options::overwrite_existing);
    fs::copy_file(file.string() + ".sig", packageSignature(), fs::copy_options::overwrite_existing);
    return release;
  }

  // Gives the error word, or "" when verify succeeds. After either outcome the extraction folder
  // must be absent or empty; a leftover is reported without stopping the test, and the word is
  // still returned.
  std::string verifyFailure(const Release& release) {
    const auto word = failureOf([&] { verify(release); });
    const auto mounted = cache_ / "mounted";
    EXPECT_TRUE(!fs::exists(mounted) || fs::is_empty(mounted)) << "the extraction was left behind";
    return word;
  }

  zyl::test::TempFolder folder_;
  fs::path cache_;
};

TEST_F(Verify, AcceptsTheGoodPackageOfTheRelease) {
  const auto release = packed(PackageVariant::good);
  EXPECT_EQ(package(), cache_ / "package.deb");
  EXPECT_EQ(verifyFailure(release), "");
}

TEST_F(Verify, AcceptsWhatThePackagingToolMakes) {
  // An installed tree as the zyl-package target leaves it, a folder open to
  // the group and a program of the system's included: the tool normalises
  // the modes, signs, finds the packages the program needs and packs.
  const auto root = folder_.path() / "staging";
  // The tree starts as a changed one of version 0.0.1 that would not pass as it stands.
  // Verification as kFixtureVersion succeeds below only because the tool writes and signs the
  // record anew.
  const auto application = test::writeFixtureTree(root, PackageVariant::changedExecutable, "0.0.1");
  fs::permissions(application / "bin", fs::perms(0775));
  fs::copy_file("/usr/bin/true", application / "bin/true");
  const auto [status, output] = zyl::test::runToEnd(
      ZYL_PACKAGE_BUILD, {root.string(), test::kFixtureVersion, ZYL_TEST_SIGNING_KEY, folder_.path().string()});
  ASSERT_EQ(status, 0) << output;
  const auto file = folder_.path() / "ZYL-Stream-Linux-1.4.0-amd64.deb";
  EXPECT_EQ(output, file.string() + " " + std::to_string(fs::file_size(file)) + " bytes\n");
  EXPECT_EQ(verifyFailure(described(file)), "");

  // What dpkg makes of it: the control as the helper accepts it, with the
  // C library among what it needs, and an installation that dpkg would do
  // on this system's packages.
  std::string depends;
  ASSERT_EQ(native::run({"/usr/bin/dpkg-deb", "--field", file.string(), "Depends"}, &depends), 0) << depends;
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // field begins with libc6.
  EXPECT_EQ(depends.rfind("libc6", 0), 0u) << depends;
  std::string info;
  ASSERT_EQ(native::run({"/usr/bin/dpkg-deb", "--info", file.string()}, &info), 0) << info;
  // The leading space and the closing newline fence each value in: "Version: 1.4.0" would
  // otherwise also be found in 1.4.01. Installed-Size varies with the tree, so only its presence
  // is tested.
  for (const auto* field :
       {" Package: zyl-stream\n", " Version: 1.4.0\n", " Architecture: amd64\n", " Installed-Size: "})
    EXPECT_NE(info.find(field), std::string::npos) << field << " in " << info;
  // A private admin folder with a copy of the system's status file: dpkg resolves the dependencies
  // against the packages really installed, while the real database is not used.
  const auto admin = folder_.path() / "dpkg";
  for (const auto* folder : {"updates", "info", "triggers"}) fs::create_directories(admin / folder);
  fs::copy_file("/var/lib/dpkg/status", admin / "status");
  put(admin / "available", "");
  std::string report;
  EXPECT_EQ(native::run({"/usr/bin/dpkg", "--dry-run", "--admindir=" + admin.string(), "--install", file.string()},
                        &report),
            0)
      << report;
}

TEST_F(Verify, RefusesEachWrongPackageWithItsWord) {
  const struct {
    PackageVariant variant;
    const char* word;
  } cases[] = {
      {PackageVariant::twoFolders, "package_identity"},
      {PackageVariant::innerVersionDiffers, "signature"},
      {PackageVariant::noRecord, "signature"},
      {PackageVariant::unlistedFile, "signature"},
      {PackageVariant::changedExecutable, "signature"},
      {PackageVariant::badSignature, "signature"},
  };
  // Each call of packed overwrites the package of the case before. The differing version passes
  // apple_app when none is expected, but fails here because the release names one.
  for (const auto& c : cases) EXPECT_EQ(verifyFailure(packed(c.variant)), c.word) << static_cast<int>(c.variant);
}

TEST_F(Verify, ChecksThePackageFileBeforeOpeningIt) {
  auto release = packed(PackageVariant::good);
  const auto aside = folder_.path() / "aside.deb";
  // From here on the release still describes the good package, and its signature stays in place.
  // Only what lies at package() changes, so "checksum" is due to that file.
  fs::rename(package(), aside);

  EXPECT_EQ(verifyFailure(release), "checksum");  // no package at all
  fs::create_symlink(aside, package());
  EXPECT_EQ(verifyFailure(release), "checksum");  // a link to the good one
  fs::remove(package());
  fs::create_directory(package());
  EXPECT_EQ(verifyFailure(release), "checksum");
  fs::remove(package());

  fs::copy_file(aside, package());
  {
    // Opening for both reading and writing keeps the content, where writing alone would truncate
    // it. Flipping the lowest bit always gives a different byte, and the size stays right, so the
    // digest has to catch it.
    std::fstream file(package(), std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(100);
    const auto byte = static_cast<char>(file.get() ^ 0x01);
    file.seekp(100);
    file.put(byte);
  }
  EXPECT_EQ(verifyFailure(release), "checksum");  // one byte changed
  fs::copy_file(aside, package(), fs::copy_options::overwrite_existing);
  // The good bytes are back and the digest fits; the size alone is off by one.
  release.bytes += 1;
  EXPECT_EQ(verifyFailure(release), "checksum");

  // Right size and digest, but not signed by the build: nothing of it is
  // opened.
  put(package(), "not a package");
  release.bytes = fs::file_size(package());
  release.sha256 = digest(package());
  // The signature lying there still belongs to the earlier package, so it does not fit these
  // bytes. A missing signature gives the same word further down.
  EXPECT_EQ(verifyFailure(release), "signature");
  // Signed, and still no package.
  tools::signFile(package(), ZYL_TEST_SIGNING_KEY);
  EXPECT_EQ(verifyFailure(release), "package_mount");
  fs::remove(packageSignature());
  EXPECT_EQ(verifyFailure(release), "signature");
}

TEST_F(Verify, UnpacksNothingIntoACacheWithoutRoomForTheTree) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a small file system of its own";
  const auto release = packed(PackageVariant::good);
  // A mount namespace of the test's own, with 16 KiB where the tree goes.
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
  // Mount changes must not spread back to the system's own namespace, so propagation is switched
  // off before anything is mounted.
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  fs::create_directories(cache_ / "mounted");
  ASSERT_EQ(::mount("tmpfs", (cache_ / "mounted").c_str(), "tmpfs", 0, "size=16k,mode=0700"), 0);
  EXPECT_EQ(verifyFailure(release), "cache_write");
  ASSERT_EQ(::umount((cache_ / "mounted").c_str()), 0);
  // The same package passes once the small file system is gone, so the failure before was for want
  // of room. It also shows that a failed run does not hinder the next.
  EXPECT_EQ(verifyFailure(release), "");
}

TEST_F(Verify, EmptiesAnOldMountPointFirst) {
  const auto release = packed(PackageVariant::good);
  fs::create_directories(cache_ / "mounted/opt/leftover");
  fs::create_directories(cache_ / "mounted/locked/inside");
  // A folder without write permission keeps its entries from being removed by an ordinary user, so
  // emptying has to open it up first. For root the mode makes no difference.
  fs::permissions(cache_ / "mounted/locked", fs::perms(0500));
  EXPECT_EQ(verifyFailure(release), "");
  // The mount point itself stays after the run, with mode 0700.
  EXPECT_EQ(fs::status(cache_ / "mounted").permissions(), fs::perms::owner_all);
}

}  // namespace
}  // namespace zyl::updates
