/*
 * Builds folder trees on the real file system and checks which are accepted as private to the
 * current user, and that refused ones are left as they were. Opening a folder yields a descriptor,
 * or a problem with a reason; files are then opened or replaced relative to that descriptor.
 * Besides the results, the tests look at modes, names and contents on disk, where a wrong step
 * would show. The cases that give something to another user run only as root.
 */
#include "platform/private_folder.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;
using Problem = PrivateFolder::Problem;

// Needs only to differ from the user running the tests; chown() takes the bare number, so no
// account has to exist for it.
constexpr uid_t kOtherUser = 65534;

// Uses lstat() so that a link reports itself and not its target. The mask keeps the permission,
// set-id and sticky bits and drops the file type. The struct starts zeroed, so a missing path
// gives 0, which matches none of the expected modes.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// base/data/app/private, and a folder of this user's that a link may name.
struct Layout {
  fs::path data;
  fs::path app;
  fs::path folder;
  // The target of the planted links; a refused open must leave its mode and contents unchanged.
  fs::path victim;
};

TEST(PrivateFolder, WhatAnotherUserCouldHavePlacedOnTheWayIsRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const Layout&)> plant;
    PrivateFolderRules rules;
    Problem problem;
    bool needsRoot;  // handing a folder to another user does
  };
  const auto linkFolder = [](const Layout& l) {
    fs::create_directories(l.app);
    fs::create_directory_symlink(l.victim, l.folder);
  };
  const Case cases[] = {
      {"the folder is a link", linkFolder, {.create = true}, Problem::unsafe, false},
      {"the folder is a link it may be", linkFolder, {.create = true, .mayBeLink = true}, Problem::none, false},
      {"the folder is a file", [](const Layout& l) {
         fs::create_directories(l.app);
         std::ofstream(l.folder) << "x";
       }, {.create = true}, Problem::unsafe, false},
      {"the parent is another user's, with a link for the folder",
       [&](const Layout& l) {
         linkFolder(l);
         // Only the parent changes hands; the link stays this user's and the rules allow a link.
         // The refusal therefore has to come from the parent, whose owner could exchange the link
         // at will. The -1 leaves the group as it is.
         EXPECT_EQ(::lchown(l.app.c_str(), kOtherUser, -1), 0);
       }, {.create = true, .mayBeLink = true}, Problem::unsafe, true},
      {"a folder further up is another user's",
       [](const Layout& l) {
         fs::create_directories(l.app);
         EXPECT_EQ(::chown(l.data.c_str(), kOtherUser, -1), 0);
       }, {.create = true}, Problem::unsafe, true},
      {"the folder itself is another user's",
       [](const Layout& l) {
         fs::create_directories(l.folder);
         EXPECT_EQ(::chown(l.folder.c_str(), kOtherUser, -1), 0);
       }, {.create = true}, Problem::unsafe, true},
      {"the parent is 0777 and the folder missing",
       [](const Layout& l) {
         fs::create_directories(l.app);
         // In a parent that all may write to, anyone could make the missing folder first, so it is
         // refused instead of created.
         fs::permissions(l.app, fs::perms::all);
       }, {.create = true}, Problem::unsafe, false},
      {"the parent is 0770",
       [](const Layout& l) {
         fs::create_directories(l.folder);
         // Write access for the group is enough to refuse: a member could rename the folder away
         // and put another in its place, though the folder itself is this user's.
         fs::permissions(l.app, fs::perms::owner_all | fs::perms::group_all);
       }, {}, Problem::unsafe, false},
      {"the folder is open to others' writes",
       [](const Layout& l) {
         fs::create_directories(l.folder);
         // Others' write access to the folder itself is refused, not tightened, unlike the group's
         // read and enter rights in a later test.
         fs::permissions(l.folder, fs::perms::all);
       }, {}, Problem::unsafe, false},
      {"the parent is sticky and open to all, the folder this user's",
       [](const Layout& l) {
         fs::create_directories(l.folder);
         // The sticky bit makes the difference from the 0777 case above: entries can then be
         // renamed or removed only by their owner, the folder's owner or root, so this user's
         // folder cannot be exchanged.
         fs::permissions(l.app, fs::perms::all | fs::perms::sticky_bit);
       }, {}, Problem::none, false},
      {"a link above it, this user's in a folder of this user's",
       [](const Layout& l) {
         const fs::path real = l.data.parent_path() / "real-data";
         fs::create_directories(real);
         // mayBeLink concerns the last part of the path only; a link further up passes without it,
         // as long as the folders it leads through pass too.
         fs::create_directory_symlink(real, l.data);
       }, {.create = true}, Problem::none, false},
      {"a link above it in a folder open to all",
       [](const Layout& l) {
         const fs::path open = l.data.parent_path() / "open";
         fs::create_directories(open / "real-data");
         fs::permissions(open, fs::perms::all);
         fs::create_directory_symlink(open / "real-data", l.data);
         // The link is this user's; what it leads through is not safe.
       }, {.create = true}, Problem::unsafe, false},
      {"missing, not to be made", [](const Layout& l) { fs::create_directories(l.app); }, {}, Problem::missing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes on to the next case; GTEST_SKIP() would return from the test and drop the remaining
    // ones.
    if (c.needsRoot && ::geteuid() != 0) continue;
    const test::TempFolder base;
    const Layout layout{base.path() / "data", base.path() / "data" / "app", base.path() / "data" / "app" / "private",
                        base.path() / "victim"};
    fs::create_directories(layout.victim);
    // Sets 0755 explicitly, so that the umask has no say in the mode compared below.
    fs::permissions(layout.victim, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(layout.victim / "precious") << "mine";
    c.plant(layout);

    PrivateFolder opened = openPrivateFolder(layout.folder, c.rules);
    EXPECT_EQ(opened.problem, c.problem) << opened.reason;
    if (c.problem != Problem::none) {
      EXPECT_FALSE(opened.fd);
      EXPECT_NE(opened.reason.find(base.path().string()), std::string::npos) << "names where: " << opened.reason;
      EXPECT_EQ(modeOf(layout.victim), 0755u);
      EXPECT_EQ(namesIn(layout.victim), std::set<std::string>{"precious"});
      // The throwing variant must refuse the same tree, on a second attempt as well.
      EXPECT_THROW(requirePrivateFolder(layout.folder, c.rules), PrivateFolderError);
      continue;
    }
    ASSERT_TRUE(opened.fd);
    struct stat info {};
    ASSERT_EQ(::fstat(opened.fd.get(), &info), 0);
    // Where the folder is a permitted link, the descriptor refers to the victim folder, which goes
    // from 0755 to 0700 here.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "made or tightened to this user's alone";
  }
}

// A path is walked as the system walks it: ".." goes back to the folder a
// folder lies in, a relative link goes on from the folder it lies in.
TEST(PrivateFolder, DotDotAndRelativeLinksLeadWhereTheSystemWouldGo) {
  const test::TempFolder base;
  fs::create_directories(base.path() / "real" / "inner");
  fs::create_directory_symlink("real/inner", base.path() / "short");
  std::ofstream(base.path() / "real" / "inner" / "marker") << "x";
  // The third path tells the two readings apart: "short" leads to real/inner, whose ".." is real,
  // so the path ends in real/inner. Striking out "short/.." as text would give base/inner, which
  // does not exist.
  for (const fs::path& path : {base.path() / "short", base.path() / "real" / "inner" / ".." / "inner",
                               base.path() / "short" / ".." / "inner"}) {
    SCOPED_TRACE(path.string());
    const auto opened = openPrivateFolder(path, {.mayBeLink = true});
    ASSERT_TRUE(opened) << opened.reason;
    // Looks for the marker through the descriptor, so it proves which folder was opened, whatever
    // the path said.
    EXPECT_EQ(::faccessat(opened.fd.get(), "marker", F_OK, 0), 0);
  }
}

// A process short of descriptors (a host under a small limit, its threads
// and sockets holding nearly all) still reaches a folder deep down: the
// walk never holds more than two at once.
TEST(PrivateFolder, AFolderDeepDownIsReachedWithThreeDescriptorsToSpare) {
  const test::TempFolder base;
  fs::path deep = base.path();
  // Twelve levels, so a walk that kept one descriptor for each would need far more than the three
  // left to it. The folders are made beforehand, while descriptors are plentiful.
  for (int level = 0; level < 12; ++level) deep /= "level" + std::to_string(level);
  ASSERT_TRUE(openPrivateFolder(deep, {.create = true}));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit squeezed = before;
  // Lowers the soft limit only; with the hard limit untouched it can be raised again without
  // privileges. The cap of 1024 keeps the loop below short where the limit is very high.
  squeezed.rlim_cur = std::min<rlim_t>(before.rlim_cur, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &squeezed), 0);
  std::vector<UniqueFd> taken;
  // Takes descriptors until open() fails, which leaves `spare` empty and ends the loop.
  for (UniqueFd spare(::open("/dev/null", O_RDONLY | O_CLOEXEC)); spare;
       spare = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)))
    taken.push_back(std::move(spare));
  for (int free = 0; free < 3 && !taken.empty(); ++free) taken.pop_back();
  PrivateFolder opened = openPrivateFolder(deep);
  // Tried while descriptors are still scarce: opened.fd holds one of the three, so two are left
  // for the file.
  const UniqueFd file = opened ? openPrivateFile(opened.fd.get(), "item", O_RDWR | O_CREAT) : UniqueFd();
  // Results are kept and checked only after the descriptors and the limit are restored, since
  // reporting a failure may itself need to open a file.
  const bool madeFile = static_cast<bool>(file);
  taken.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_TRUE(opened) << opened.reason;
  EXPECT_TRUE(madeFile);
}

TEST(PrivateFolder, MissingFoldersAreMadeForThisUserAlone) {
  const test::TempFolder base;
  const fs::path folder = base.path() / "a" / "b" / "c";
  const auto opened = openPrivateFolder(folder, {.create = true});
  ASSERT_TRUE(opened) << opened.reason;
  for (const fs::path& made : {base.path() / "a", base.path() / "a" / "b", folder}) EXPECT_EQ(modeOf(made), 0700u);
  // One that others could only enter is closed to them; one of another
  // mode is left to its owner otherwise.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Called without the create rule: an existing folder is tightened all the same, here from 0750
  // to 0700.
  ASSERT_TRUE(openPrivateFolder(folder));
  EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(PrivateFolder, FilesAreOpenedWithoutFollowingALinkAndCheckedOnceOpen) {
  const test::TempFolder base;
  const auto folder = requirePrivateFolder(base.path() / "private", {.create = true});
  const fs::path at = base.path() / "private";
  std::ofstream(base.path() / "elsewhere") << "theirs";
  fs::create_symlink(base.path() / "elsewhere", at / "link");
  // A plain open of a FIFO for reading waits for a writer, so openPrivateFile() must not block
  // here; it has to come back with EINVAL.
  ASSERT_EQ(::mkfifo((at / "fifo").c_str(), 0600), 0);
  fs::create_directory(at / "folder");
  std::ofstream(at / "shared") << "x";
  // Mode 0602: write access for others alone is enough for EPERM.
  fs::permissions(at / "shared", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
  std::ofstream(at / "own") << "x";
  struct Case {
    const char* name;
    int flags;
    int error;  // 0: opened
  };
  const Case cases[] = {
      {"link", O_RDONLY, ELOOP},          {"link", O_RDWR | O_CREAT, ELOOP}, {"fifo", O_RDONLY, EINVAL},
      {"folder", O_RDONLY, EISDIR},        {"shared", O_RDONLY, EPERM},       {"missing", O_RDONLY, ENOENT},
      {"own", O_RDONLY, 0},               {"made", O_RDWR | O_CREAT, 0},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left by an earlier case cannot pass for this one's.
    errno = 0;
    const UniqueFd fd = openPrivateFile(folder.get(), c.name, c.flags);
    EXPECT_EQ(static_cast<bool>(fd), c.error == 0) << c.name;
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error) << c.name;
    }
  }
  EXPECT_EQ(modeOf(at / "made"), 0600u);
  std::ifstream theirs(base.path() / "elsewhere");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");

  if (::geteuid() == 0) {
    std::ofstream(at / "planted") << "x";
    ASSERT_EQ(::chown((at / "planted").c_str(), kOtherUser, -1), 0);
    errno = 0;
    // Root may open this file as far as the system's permissions go, so the EPERM has to come from
    // the check of its owner.
    EXPECT_FALSE(openPrivateFile(folder.get(), "planted", O_RDWR | O_CREAT));
    EXPECT_EQ(errno, EPERM);
  }
}

TEST(PrivateFolder, AReplacedFileReadsOldOrNewAndLeavesNothingElseBehind) {
  const test::TempFolder base;
  const fs::path at = base.path() / "private";
  const auto folder = requirePrivateFolder(at, {.create = true});
  replacePrivateFile(folder.get(), "document", "first");
  replacePrivateFile(folder.get(), "document", "second", 0640);
  EXPECT_EQ(namesIn(at), std::set<std::string>{"document"});
  // The mode given with the second replacement holds, not the one the first file had.
  EXPECT_EQ(modeOf(at / "document"), 0640u);
  std::ifstream read(at / "document");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), "second");

  // A link where the document is is replaced, not written through.
  std::ofstream(base.path() / "elsewhere") << "theirs";
  fs::remove(at / "document");
  fs::create_symlink(base.path() / "elsewhere", at / "document");
  replacePrivateFile(folder.get(), "document", "third");
  EXPECT_FALSE(fs::is_symlink(at / "document"));
  std::ifstream theirs(base.path() / "elsewhere");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");

  // A folder in its place: the rename fails and no temporary stays.
  fs::remove(at / "document");
  fs::create_directory(at / "document");
  std::ofstream(at / "document" / "inside") << "x";
  EXPECT_THROW(replacePrivateFile(folder.get(), "document", "fourth"), std::system_error);
  // The one name left is the folder itself; a stray temporary file would add a second.
  EXPECT_EQ(namesIn(at), std::set<std::string>{"document"});
}

}  // namespace
}  // namespace zyl::platform
