/*
 * Exercises the permission files on a real file system: what a write leaves on disk, which files
 * and folders are refused, and how failures end. Each test works below its own temporary folder,
 * and the refusal tables arrange one bad state per row, run the operation and compare the failure
 * text. Rows that give a file or folder to another user run as root and are skipped otherwise.
 */
#include "stream-host/secure-control/desktop_permission_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "stream-host/secure-control/tests/local_test_support.hpp"

namespace zyl::host {
namespace {

namespace fs = std::filesystem;
using test::contents;
using test::failureOf;
using test::modeOf;

// Tests run as root in CI; elsewhere a file cannot be given away.
constexpr uid_t kNobody = 65534;
// The effective user is what the kernel checks for chown.
bool canChown() { return ::geteuid() == 0; }

// The temporary stream closes at the end of its statement, so the bytes are on file before the
// mode is set. The chmod is needed because the mode at creation depends on the umask.
void plant(const fs::path& path, const std::string& bytes, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

class DesktopPermissionFilesOnDisk : public testing::Test {
 protected:
  test::TempFolder temporary;
  // Nothing below `temporary` exists yet: the first test shows that a write creates the whole
  // path. `temporary` must stay declared first, as this initializer uses it.
  fs::path folder = temporary.path() / "Application Support" / "ZYL Stream Host" / "Desktop";
};

TEST_F(DesktopPermissionFilesOnDisk, WritesOwnerOnlyFilesInAnOwnerOnlyFolder) {
  host::DesktopPermissionFiles::write("{\"a\":1}", "lease-1", folder);
  EXPECT_EQ(modeOf(folder), 0700u);
  // The parent is created by the same write and must be as private as the folder itself.
  EXPECT_EQ(modeOf(folder.parent_path()), 0700u);
  EXPECT_EQ(modeOf(folder / "lease-1"), 0600u);
  EXPECT_EQ(host::DesktopPermissionFiles::read("lease-1", folder), "{\"a\":1}");
  // A second write under the same name replaces the content rather than adding to it.
  host::DesktopPermissionFiles::write("{}", "lease-1", folder);
  EXPECT_EQ(host::DesktopPermissionFiles::read("lease-1", folder), "{}");
  // The temporary files went into place; nothing else is left.
  EXPECT_EQ(test::namesIn(folder), std::vector<std::string>{"lease-1"});

  // A missing file is nullopt while an empty one is an empty string, so callers can tell them
  // apart.
  EXPECT_EQ(host::DesktopPermissionFiles::read("missing", folder), std::nullopt);
  plant(folder / "empty", "");
  EXPECT_EQ(host::DesktopPermissionFiles::read("empty", folder), "");
  host::DesktopPermissionFiles::remove("lease-1", folder);
  host::DesktopPermissionFiles::remove("lease-1", folder);  // already gone: fine
  EXPECT_FALSE(fs::exists(folder / "lease-1"));
}

TEST_F(DesktopPermissionFilesOnDisk, RefusesFilesAndFoldersOthersCouldTouch) {
  // Creates the folder with the mode `read` demands; otherwise each row would be refused for its
  // folder, not its file.
  host::DesktopPermissionFiles::prepare(folder);
  // Acceptable in itself, so the link row can fail for no reason but the link.
  plant(folder / "target", "{}");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool needsRoot;
  };
  const Case cases[] = {
      {"group-readable file", [&] { plant(folder / "file", "{}", 0640); }, false},
      {"world-writable file", [&] { plant(folder / "file", "{}", 0602); }, false},
      {"symbolic link to an owner-only file", [&] { fs::create_symlink(folder / "target", folder / "file"); }, false},
      {"a folder in the file's place",
       [&] {
         // Given mode 0700, so that the refusal comes from its type, not from bits open to others.
         fs::create_directory(folder / "file");
         ::chmod((folder / "file").c_str(), 0700);
       },
       false},
      {"file owned by nobody",
       [&] {
         // Root can read this file whatever its owner, so the refusal has to come from an
         // ownership check.
         plant(folder / "file", "{}");
         (void)::chown((folder / "file").c_str(), kNobody, kNobody);
       },
       true},
      {"16,385 bytes", [&] { plant(folder / "file", std::string(16'385, ' ')); }, false},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && !canChown()) continue;
    // Clears what the previous row planted. For a link this removes the link and leaves `target`
    // in place.
    fs::remove_all(folder / "file");
    c.arrange();
    EXPECT_EQ(failureOf([&] { host::DesktopPermissionFiles::read("file", folder); }), "invalid_request") << c.name;
  }
  // The largest size accepted, one byte below the refused row.
  plant(folder / "file", std::string(16'384, ' '));
  EXPECT_EQ(host::DesktopPermissionFiles::read("file", folder)->size(), 16'384u);
}

TEST_F(DesktopPermissionFilesOnDisk, EveryOperationRefusesAFolderOthersCouldTouch) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool needsRoot;
  };
  // Lies outside `folder`, so the link row can show that nothing was written through the link.
  const fs::path real = temporary.path() / "real";
  const Case cases[] = {
      {"folder 0755", [&] { fs::create_directories(folder); ::chmod(folder.c_str(), 0755); }, false},
      {"folder is a link", [&] {
         // Stops at the parent, because the link itself takes the last component's place.
         fs::create_directories(folder.parent_path());
         fs::create_directory(real);
         ::chmod(real.c_str(), 0700);
         fs::create_directory_symlink(real, folder);
       }, false},
      {"folder owned by nobody",
       [&] {
         fs::create_directories(folder);
         (void)::chown(folder.c_str(), kNobody, kNobody);
       },
       true},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && !canChown()) continue;
    // Removes the link row's link but not the folder behind it, which is why `real` is cleared
    // separately.
    fs::remove_all(folder);
    fs::remove_all(real);
    c.arrange();
    EXPECT_EQ(failureOf([&] { host::DesktopPermissionFiles::read("file", folder); }), "invalid_request") << c.name;
    EXPECT_EQ(failureOf([&] { host::DesktopPermissionFiles::write("{}", "file", folder); }), "invalid_request")
        << c.name;
    // No such file exists, and removing an absent file is fine in a good folder, so this failure
    // shows that the folder is checked first.
    EXPECT_EQ(failureOf([&] { host::DesktopPermissionFiles::remove("file", folder); }), "invalid_request") << c.name;
    // Nothing is repaired.
    EXPECT_FALSE(fs::exists(real / "file")) << c.name;
  }
}

// Covers two failures, content over the limit and a rename that cannot succeed; the single listing
// at the end would show a leftover from either.
TEST_F(DesktopPermissionFilesOnDisk, AFailedWriteLeavesNoTemporaryFile) {
  host::DesktopPermissionFiles::prepare(folder);
  EXPECT_EQ(failureOf([&] { host::DesktopPermissionFiles::write(std::string(16'385, ' '), "big", folder); }),
            "invalid_request");
  // A non-empty folder in the way makes the rename fail after the data was written.
  fs::create_directories(folder / "blocked" / "inside");
  // A file cannot be renamed over a folder.
  EXPECT_EQ(failureOf([&] { host::DesktopPermissionFiles::write("{}", "blocked", folder); }), "invalid_request");
  EXPECT_EQ(test::namesIn(folder), std::vector<std::string>{"blocked"});
}

TEST_F(DesktopPermissionFilesOnDisk, AFolderThatCannotBeCreatedIsTheCreationError) {
  // A plain file where a parent folder should be makes creating the path impossible. That error
  // arrives as the library's own type, unlike the "invalid_request" of the refusals above.
  plant(temporary.path() / "Application Support", "not a folder");
  EXPECT_THROW(host::DesktopPermissionFiles::prepare(folder), fs::filesystem_error);
}

TEST(DesktopPermissionFilesFingerprint, IsSixtyFourLowerCaseHexDigits) {
  EXPECT_TRUE(host::DesktopPermissionFiles::validFingerprint(std::string(64, 'a')));
  EXPECT_TRUE(
      host::DesktopPermissionFiles::validFingerprint("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  // Each refused value breaks one rule: upper case, one digit short, one too many, and a last
  // character just past "f".
  EXPECT_FALSE(host::DesktopPermissionFiles::validFingerprint(std::string(64, 'A')));
  EXPECT_FALSE(host::DesktopPermissionFiles::validFingerprint(std::string(63, 'a')));
  EXPECT_FALSE(host::DesktopPermissionFiles::validFingerprint(std::string(65, 'a')));
  EXPECT_FALSE(host::DesktopPermissionFiles::validFingerprint(std::string(63, 'a') + "g"));
}

}  // namespace
}  // namespace zyl::host
