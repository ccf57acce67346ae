/*
 * Checks the keychain store through its status codes and through the files it leaves on disk. The
 * fixture tests start with an unused root in a temporary folder, then change modes, owners or
 * contents between calls, or reach the same items through other handles, threads or a child
 * process. The remaining tests find the default root through environment variables or keep the
 * items in memory. A thread running through them is that a refused or damaged store must answer
 * differently from an empty one, so kKeychainItemNotFound is kept apart from the failures.
 */
#include "platform/keychain.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Reads the mode with lstat, so a link reports on itself and not on its target. The mask keeps the
// set-id and sticky bits, so a comparison with 0700 also fails when one of those is set. If lstat
// fails, the expectation is recorded and the zeroed struct yields 0.
unsigned modeOf(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Gives each test its own root. The members depend on their order: `root` is built from `folder`
// and `keychain` from `root`, and the temporary folder is destroyed last. The fixture itself does
// not create the root, which lets a test put a file or a loosely protected folder there first.
class KeychainTest : public testing::Test {
 protected:
  test::TempFolder folder;
  // One level below the temporary folder, so a test can look beside the root for files that landed
  // outside it.
  fs::path root = folder.path() / "keychain";
  Keychain keychain{root};
};

TEST_F(KeychainTest, GenericPasswordLifecycleAcrossHandles) {
  const std::string longUtf8 = [] {
    std::string s;
    while (s.size() < 128) s += "\xC3\xA9";  // 64 × "é" = 128 bytes
    return s;
  }();
  // Slashes and dots would lead out of the folder if an account were used as a file name as it
  // stands, and the long one puts 128 bytes of non-ASCII text into a single name.
  const std::string accounts[] = {"epoch", "device:a/b", "..", "key:../../etc", longUtf8};
  const Keychain other(root);  // a second handle on the same folder
  for (const auto& account : accounts) {
    SCOPED_TRACE(account);
    Bytes value;
    EXPECT_EQ(keychain.copyPassword("svc", account, value), kKeychainItemNotFound);
    EXPECT_EQ(keychain.updatePassword("svc", account, asBytes("x")), kKeychainItemNotFound);
    EXPECT_EQ(keychain.addPassword("svc", account, asBytes("first")), kKeychainSuccess);
    EXPECT_EQ(keychain.addPassword("svc", account, asBytes("again")), kKeychainDuplicateItem);
    // Reading through the other handle shows that the value went to the shared folder and is not
    // just remembered by the handle that wrote it.
    EXPECT_EQ(other.copyPassword("svc", account, value), kKeychainSuccess);
    EXPECT_EQ(text(value), "first");
    EXPECT_EQ(other.updatePassword("svc", account, asBytes("second")), kKeychainSuccess);
    EXPECT_EQ(keychain.copyPassword("svc", account, value), kKeychainSuccess);
    EXPECT_EQ(text(value), "second");
  }
  std::vector<std::string> listed;
  ASSERT_EQ(other.listAccounts("svc", listed), kKeychainSuccess);
  std::vector<std::string> expected(std::begin(accounts), std::end(accounts));
  // listAccounts has to return byte order: "..", "device:a/b", "epoch", "key:../../etc", then the
  // accented name, whose first byte is above ASCII.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  EXPECT_EQ(keychain.deletePassword("svc", ".."), kKeychainSuccess);
  EXPECT_EQ(keychain.deletePassword("svc", ".."), kKeychainItemNotFound);
  // The same account name under a second service. It must survive the deletion of everything in
  // "svc", which shows that the service is part of an item's identity.
  EXPECT_EQ(keychain.setPassword("other-service", "epoch", asBytes("kept")), kKeychainSuccess);
  EXPECT_EQ(keychain.deleteAllPasswords("svc"), kKeychainSuccess);
  // A service with no items left answers kKeychainItemNotFound, both to a listing and to a second
  // deletion, instead of success with an empty result.
  EXPECT_EQ(keychain.listAccounts("svc", listed), kKeychainItemNotFound);
  EXPECT_EQ(keychain.deleteAllPasswords("svc"), kKeychainItemNotFound);
  Bytes kept;
  EXPECT_EQ(keychain.copyPassword("other-service", "epoch", kept), kKeychainSuccess);
  EXPECT_EQ(text(kept), "kept");

  // Nothing escaped the folder, whatever the names held.
  for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().string().rfind(root.string(), 0), 0u) << entry.path();
}

TEST_F(KeychainTest, FoldersArePrivateAndFilesOwnerOnly) {
  ASSERT_EQ(keychain.setPassword("svc", "acct", asBytes("v")), kKeychainSuccess);
  EXPECT_EQ(modeOf(root), 0700u);
  // The walk takes in all levels below the root, and a lock file is held to 0600 like the items.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) EXPECT_EQ(modeOf(entry.path()), 0700u) << entry.path();
    else EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
  }
}

// Someone else on the machine: an unprivileged account that exists everywhere.
constexpr uid_t kOtherUser = 65534;

// The folder of the one service and the item in it, once an item exists.
struct ItemPaths {
  fs::path service;
  fs::path item;
};
// Expects exactly one item below the root. With several, the last one visited would win; with
// none, both paths stay empty. The lock file is a regular file too, so it has to be left out by
// name.
ItemPaths onlyItem(const fs::path& root) {
  ItemPaths paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename() != ".lock") paths.item = entry.path();
  paths.service = paths.item.parent_path();
  return paths;
}

// Each row builds a store with one item, loosens one thing, then reads that item and writes a
// second one. Folders that others could only read or enter, such as 0755 or 0750, are put back to
// 0700 and both calls succeed. Folders that others could write to, or that belong to someone else,
// fail both calls. A bad item file fails only its own read, because the new item goes into a
// different file.
TEST_F(KeychainTest, FoldersThatOthersCouldEnterAreTightenedAndWhatTheyCouldWriteIsNotRead) {
  struct Case {
    const char* name;
    // Returns the result of the system call, 0 on success; the loop asserts it, so a row cannot
    // pass without its change having been made.
    std::function<int(const ItemPaths&)> loosen;
    KeychainStatus read;   // of the item already there
    KeychainStatus write;  // of a new item beside it
    bool needsRoot;        // handing a file to another user does
  };
  const Case cases[] = {
      {"root 0755", [&](const ItemPaths&) { return ::chmod(root.c_str(), 0755); }, kKeychainSuccess,
       kKeychainSuccess, false},
      {"service folder 0750", [&](const ItemPaths& p) { return ::chmod(p.service.c_str(), 0750); },
       kKeychainSuccess, kKeychainSuccess, false},
      {"root 0777", [&](const ItemPaths&) { return ::chmod(root.c_str(), 0777); }, kKeychainIOError,
       kKeychainIOError, false},
      {"sub-folder 0777", [&](const ItemPaths& p) { return ::chmod(p.service.parent_path().c_str(), 0777); },
       kKeychainIOError, kKeychainIOError, false},
      {"service folder 0770", [&](const ItemPaths& p) { return ::chmod(p.service.c_str(), 0770); },
       kKeychainIOError, kKeychainIOError, false},
      {"item 0644", [&](const ItemPaths& p) { return ::chmod(p.item.c_str(), 0644); }, kKeychainIOError,
       kKeychainSuccess, false},
      {"item 0660", [&](const ItemPaths& p) { return ::chmod(p.item.c_str(), 0660); }, kKeychainIOError,
       kKeychainSuccess, false},
      {"a FIFO in the item's place",
       [&](const ItemPaths& p) {
         // mkfifo fails if the path exists, so the item goes first. A plain blocking open of a
         // FIFO for reading waits for a writer, and none comes here: a store that opened it that
         // way would hang this test instead of returning a status.
         fs::remove(p.item);
         return ::mkfifo(p.item.c_str(), 0600);
       },
       kKeychainCorruptItem, kKeychainSuccess, false},
      {"item of another user", [&](const ItemPaths& p) { return ::chown(p.item.c_str(), kOtherUser, -1); },
       kKeychainIOError, kKeychainSuccess, true},
      {"service folder of another user",
       [&](const ItemPaths& p) { return ::chown(p.service.c_str(), kOtherUser, -1); }, kKeychainIOError,
       kKeychainIOError, true},
      {"root of another user", [&](const ItemPaths&) { return ::chown(root.c_str(), kOtherUser, -1); },
       kKeychainIOError, kKeychainIOError, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // chown to another user needs root, so these rows are skipped in an ordinary run.
    if (c.needsRoot && ::geteuid() != 0) continue;
    // Clears the modes and owners the previous row left. The same `keychain` handle stays in use,
    // so it must be able to make its root again after the folder has vanished.
    fs::remove_all(root);
    ASSERT_EQ(keychain.setPassword("svc", "acct", asBytes("mine")), kKeychainSuccess);
    const auto paths = onlyItem(root);
    ASSERT_EQ(c.loosen(paths), 0);
    Bytes value;
    EXPECT_EQ(keychain.copyPassword("svc", "acct", value), c.read);
    // A refused read must leave the output empty, not filled with bytes that failed the check.
    EXPECT_EQ(text(value), c.read == kKeychainSuccess ? "mine" : "");
    EXPECT_EQ(keychain.setPassword("svc", "new", asBytes("v")), c.write);
    if (c.read == kKeychainSuccess) {
      // All three levels are checked, root, sub-folder and service folder, though the row loosened
      // just one of them.
      for (const auto& folder : {root, paths.service.parent_path(), paths.service}) EXPECT_EQ(modeOf(folder), 0700u);
    }
  }
}

TEST_F(KeychainTest, PreMadeRootIsTightenedBeforeTheFirstItem) {
  fs::create_directories(root);
  fs::permissions(root, fs::perms::all);
  // The root is 0777 here. Tightening it would not be enough, since others may already have placed
  // something inside, so the store refuses it.
  EXPECT_EQ(keychain.setPassword("svc", "acct", asBytes("v")), kKeychainIOError);  // others could write there
  // This is 0755: others can look but not write, so the store may take the folder over and narrow
  // it to 0700.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(keychain.setPassword("svc", "acct", asBytes("v")), kKeychainSuccess);
  EXPECT_EQ(modeOf(root), 0700u);
  // A root reached through a link counts by the folder it names.
  const auto link = folder.path() / "link";
  fs::create_directory_symlink(root, link);
  Bytes value;
  EXPECT_EQ(Keychain(link).copyPassword("svc", "acct", value), kKeychainSuccess);
  // A sub-folder that is a link is not the store's own.
  const auto elsewhere = folder.path() / "elsewhere";
  fs::create_directory(elsewhere);
  // Only a password has been stored so far, so "keys" does not exist yet and the link can take its
  // place. Creating a private key is what makes the store go there.
  fs::create_directory_symlink(elsewhere, root / "keys");
  UniqueEvpPkey key;
  EXPECT_EQ(keychain.createPrivateKey(asBytes("tag"), key), kKeychainIOError);
  // The status alone would not show whether a key had been written through the link before the
  // refusal.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// What another user could plant on the way to the default keychain
// (~/.local/share/zyl-stream/keychain): a folder of theirs, a folder they can
// write into, a link where the root belongs. The store refuses them before
// it changes anything: the folder a link names keeps its mode and its
// files, and gets no key. A link on the way that only this user could have
// made, a sticky folder, and a root named by $ZYL_KEYCHAIN_DIR are fine.
TEST(KeychainPlantedFolders, WhatAnotherUserCouldHavePlacedIsRefusedAndLeftAlone) {
  // The paths of one row, all inside its temporary folder. Only `victim` exists before the row's
  // `plant` runs; each row creates the others as it needs them.
  struct Layout {
    fs::path data;     // $XDG_DATA_HOME
    fs::path parent;   // data/zyl-stream
    fs::path root;     // parent/keychain, the default root
    fs::path victim;   // a folder of this user's that a link may name
  };
  struct Case {
    const char* name;
    std::function<std::optional<fs::path>(const Layout&)> plant;  // returns $ZYL_KEYCHAIN_DIR, if set
    KeychainStatus status;
    bool needsRoot;  // handing a folder to another user does
  };
  // Puts a link to the victim where the default root belongs. The parent has to exist first, and
  // rows that change its owner or mode do so afterwards.
  const auto linkRoot = [](const Layout& l) {
    fs::create_directories(l.parent);
    fs::create_directory_symlink(l.victim, l.root);
  };
  const Case cases[] = {
      {"the root is a link",
       [&](const Layout& l) -> std::optional<fs::path> {
         linkRoot(l);
         return std::nullopt;
       },
       kKeychainIOError, false},
      {"the parent is another user's, with a link for a root",
       [&](const Layout& l) -> std::optional<fs::path> {
         linkRoot(l);
         EXPECT_EQ(::lchown(l.parent.c_str(), kOtherUser, -1), 0);
         return std::nullopt;
       },
       kKeychainIOError, true},
      {"the parent is another user's, with a folder for a root",
       [&](const Layout& l) -> std::optional<fs::path> {
         fs::create_directories(l.root);
         EXPECT_EQ(::chown(l.parent.c_str(), kOtherUser, -1), 0);
         return std::nullopt;
       },
       kKeychainIOError, true},
      {"a folder further up is another user's",
       [&](const Layout& l) -> std::optional<fs::path> {
         fs::create_directories(l.parent);
         // Here the parent and the missing root are not the problem; the data folder above them
         // is. Whoever owns it could swap the parent for another folder, so the check has to climb
         // beyond the direct parent.
         EXPECT_EQ(::chown(l.data.c_str(), kOtherUser, -1), 0);
         return std::nullopt;
       },
       kKeychainIOError, true},
      {"the parent is 0777, with a link for a root",
       [&](const Layout& l) -> std::optional<fs::path> {
         linkRoot(l);
         fs::permissions(l.parent, fs::perms::all);
         return std::nullopt;
       },
       kKeychainIOError, false},
      {"the parent is 0777 and the root is missing",
       [&](const Layout& l) -> std::optional<fs::path> {
         fs::create_directories(l.parent);
         fs::permissions(l.parent, fs::perms::all);
         return std::nullopt;
       },
       kKeychainIOError, false},
      {"the parent is 0770",
       [&](const Layout& l) -> std::optional<fs::path> {
         fs::create_directories(l.root);
         // Write permission for the group is enough for a refusal, even with no rights for
         // everyone else.
         fs::permissions(l.parent, fs::perms::owner_all | fs::perms::group_all);
         return std::nullopt;
       },
       kKeychainIOError, false},
      {"the parent is sticky and open to all, the root this user's",
       [&](const Layout& l) -> std::optional<fs::path> {
         fs::create_directories(l.root);
         // In a sticky folder, other users cannot rename or remove an entry they do not own. The
         // root belongs to this user, so it cannot be exchanged although anyone may add files
         // beside it.
         fs::permissions(l.parent, fs::perms::all | fs::perms::sticky_bit);
         return std::nullopt;
       },
       kKeychainSuccess, false},
      {"the data folder is a link this user made",
       [&](const Layout& l) -> std::optional<fs::path> {
         // The real folder sits beside the link, in the temporary folder. The link belongs to this
         // user, which sets this row apart from those where another user could have made it.
         const fs::path real = l.data.parent_path() / "real-data";
         fs::create_directories(real);
         fs::create_directory_symlink(real, l.data);
         return std::nullopt;
       },
       kKeychainSuccess, false},
      {"$ZYL_KEYCHAIN_DIR names a link",
       [&](const Layout& l) -> std::optional<fs::path> {
         // Naming the link in the variable is a deliberate choice by the user, so the victim
         // becomes the store, whereas the same link at the default root is refused.
         const fs::path link = l.data.parent_path() / "named";
         fs::create_directory_symlink(l.victim, link);
         return link;
       },
       kKeychainSuccess, false},
      {"$ZYL_KEYCHAIN_DIR names a link in a folder open to all",
       [&](const Layout& l) -> std::optional<fs::path> {
         const fs::path open = l.data.parent_path() / "open";
         fs::create_directories(open);
         // There is no sticky bit, so anyone could replace the link inside. Naming the path
         // explicitly does not lift the refusal in that case.
         fs::permissions(open, fs::perms::all);
         fs::create_directory_symlink(l.victim, open / "named");
         return open / "named";
       },
       kKeychainIOError, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Handing a folder to another user works only as root; other runs leave these rows out.
    if (c.needsRoot && ::geteuid() != 0) continue;
    const test::TempFolder base;
    const Layout layout{base.path() / "data", base.path() / "data" / "zyl-stream",
                        base.path() / "data" / "zyl-stream" / "keychain", base.path() / "victim"};
    fs::create_directories(layout.victim);
    // Starts the victim at 0755 so that a store which tightened it to 0700 by mistake would be
    // noticed below.
    fs::permissions(layout.victim, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(layout.victim / "precious") << "mine";
    // Home, data folder and root variable are all pinned before the row plants anything, so the
    // default root falls inside this temporary folder and not in the home of whoever runs the
    // tests.
    test::ScopedEnvironment home("HOME", base.path().string());
    test::ScopedEnvironment data("XDG_DATA_HOME", layout.data.string());
    test::ScopedEnvironment named("ZYL_KEYCHAIN_DIR", std::nullopt);
    const auto explicitRoot = c.plant(layout);
    // A row that returns no path leaves the variable unset and so tests the default root; a
    // returned path is tested as the explicit root.
    test::ScopedEnvironment chosen("ZYL_KEYCHAIN_DIR", explicitRoot ? std::optional(explicitRoot->string()) : std::nullopt);

    // Made only after the environment is complete, because a handle without arguments takes its
    // root from there.
    const Keychain keychain;
    UniqueEvpPkey key;
    // The key is created first, while the store is still as the row planted it. A refusal must
    // hold for all three calls, so a failed attempt may not leave behind something that lets the
    // next one through.
    EXPECT_EQ(keychain.createPrivateKey(asBytes("device"), key), c.status);
    EXPECT_EQ(keychain.setPassword("svc", "acct", asBytes("v")), c.status);
    Bytes value;
    EXPECT_EQ(keychain.copyPassword("svc", "acct", value), c.status);
    // The victim may be changed only if the row named it and the store accepted it. The last row
    // names a link too but is refused, so there the victim must be untouched as well.
    const bool victimNamed = explicitRoot && c.status == kKeychainSuccess;
    if (!victimNamed) {
      EXPECT_EQ(modeOf(layout.victim), 0755u);
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator(layout.victim)) names.insert(entry.path().filename().string());
      // The lone "precious" file shows that neither a key nor a sub-folder or lock file was
      // created through the link.
      EXPECT_EQ(names, std::set<std::string>{"precious"});
    } else {
      EXPECT_EQ(modeOf(layout.victim), 0700u) << "the named folder is the store";
    }
  }
}

TEST_F(KeychainTest, BadNamesAreRefused) {
  Bytes value;
  EXPECT_EQ(keychain.copyPassword("", "acct", value), kKeychainBadParameter);
  EXPECT_EQ(keychain.setPassword("svc", "", asBytes("v")), kKeychainBadParameter);
  // 181 bytes is too long for an account, while the 128-byte name in the life cycle test is
  // accepted.
  EXPECT_EQ(keychain.setPassword("svc", std::string(181, 'a'), asBytes("v")), kKeychainBadParameter);
}

TEST_F(KeychainTest, RootThatIsAFileFailsDistinctly) {
  // Takes the root's path before any keychain call, so the store can neither create nor open its
  // folder there.
  std::ofstream(root) << "not a folder";
  Bytes value;
  std::vector<std::string> accounts;
  UniqueEvpPkey key;
  const KeychainStatus statuses[] = {
      keychain.copyPassword("svc", "acct", value),
      keychain.setPassword("svc", "acct", asBytes("v")),
      keychain.listAccounts("svc", accounts),
      keychain.createPrivateKey(asBytes("tag"), key),
  };
  for (auto status : statuses) {
    EXPECT_NE(status, kKeychainSuccess);
    // A "not found" here would make an unusable store look like an empty one.
    EXPECT_NE(status, kKeychainItemNotFound);
  }
}

TEST_F(KeychainTest, DamagedItemReadsAsCorruptNeverEmpty) {
  ASSERT_EQ(keychain.setPassword("svc", "acct", asBytes("some value")), kKeychainSuccess);
  fs::path item;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename() != ".lock") item = entry.path();
  // Stops the test if no item file was found; file_size would otherwise throw on the empty path.
  ASSERT_FALSE(item.empty());
  const auto size = fs::file_size(item);

  // A single lost byte has to be noticed; returning the shortened value would pass damage off as
  // data.
  fs::resize_file(item, size - 1);  // truncated
  Bytes value;
  EXPECT_EQ(keychain.copyPassword("svc", "acct", value), kKeychainCorruptItem);
  fs::resize_file(item, 0);  // emptied
  // An empty file is damage too, not an item with an empty value.
  EXPECT_EQ(keychain.copyPassword("svc", "acct", value), kKeychainCorruptItem);
  EXPECT_TRUE(value.empty());
}

TEST_F(KeychainTest, InterruptedWriteLeavesTheOldItem) {
  ASSERT_EQ(keychain.setPassword("svc", "acct", asBytes("old")), kKeychainSuccess);
  // A crash between writing the temporary file and renaming it leaves a
  // stray temporary beside the item; the item itself is untouched.
  const auto folderOfItems = fs::directory_iterator(root / "generic")->path();
  // The folder holds the one service, so this stray lies right beside the item. Listing must
  // neither report it as an account nor fail because of it.
  std::ofstream(folderOfItems / ".tmp-0123456789abcdef0123456789abcdef") << "half";
  Bytes value;
  EXPECT_EQ(keychain.copyPassword("svc", "acct", value), kKeychainSuccess);
  EXPECT_EQ(text(value), "old");
  std::vector<std::string> accounts;
  EXPECT_EQ(keychain.listAccounts("svc", accounts), kKeychainSuccess);
  EXPECT_EQ(accounts, std::vector<std::string>{"acct"});
}

TEST_F(KeychainTest, SecondProcessSeesAndChangesTheSameItems) {
  ASSERT_EQ(keychain.setPassword("svc", "shared/acct", asBytes("from parent")), kKeychainSuccess);
  // The child prints the status and, for "get", a space and the value; 0 is the success status.
  // The slash in the account name shows that both processes map it to the same item.
  auto [status, out] = test::runToEnd(ZYL_KEYCHAIN_PEER, {root.string(), "get", "svc", "shared/acct"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "0 from parent\n");

  std::tie(status, out) = test::runToEnd(ZYL_KEYCHAIN_PEER, {root.string(), "set", "svc", "shared/acct", "from child"});
  EXPECT_EQ(out, "0\n");
  Bytes value;
  // The parent's handle was opened before the child wrote, so it has to read the folder again and
  // not answer from an earlier value.
  EXPECT_EQ(keychain.copyPassword("svc", "shared/acct", value), kKeychainSuccess);
  EXPECT_EQ(text(value), "from child");

  std::tie(status, out) = test::runToEnd(ZYL_KEYCHAIN_PEER, {root.string(), "delete", "svc", "shared/acct"});
  EXPECT_EQ(out, "0\n");
  EXPECT_EQ(keychain.copyPassword("svc", "shared/acct", value), kKeychainItemNotFound);
}

// Each writer stores 1000 copies of its own letter, 50 times over. A read that mixed two writes or
// caught an unfinished one would show a wrong length or a second letter. The threads are jthreads,
// so they are joined even when an ASSERT leaves the test early.
TEST_F(KeychainTest, ConcurrentWritersNeverTearAnItem) {
  std::vector<std::jthread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([this, w] {
      // A handle per thread means the writers have no object in common; what keeps them apart must
      // work through the folder.
      const Keychain own(root);
      const std::string value(1000, static_cast<char>('a' + w));
      for (int i = 0; i < 50; ++i) EXPECT_EQ(own.setPassword("svc", "hot", asBytes(value)), kKeychainSuccess);
    });
  }
  for (int i = 0; i < 100; ++i) {
    Bytes value;
    const auto status = keychain.copyPassword("svc", "hot", value);
    // The reader may get there before the first write. After that a missing item would also be
    // skipped, so this loop checks whole values, not constant presence.
    if (status == kKeychainItemNotFound) continue;
    ASSERT_EQ(status, kKeychainSuccess);
    ASSERT_EQ(value.size(), 1000u);
    EXPECT_EQ(std::count(value.begin(), value.end(), value[0]), 1000);
  }
}

TEST_F(KeychainTest, PrivateKeysAreCreatedOnceAndLoadedAsP256) {
  UniqueEvpPkey created;
  EXPECT_EQ(keychain.copyPrivateKey(asBytes("ns.tls.private-key"), created), kKeychainItemNotFound);
  ASSERT_EQ(keychain.createPrivateKey(asBytes("ns.tls.private-key"), created), kKeychainSuccess);
  UniqueEvpPkey again;
  // Creating never replaces a key: the second call fails and the first key stays loadable, as the
  // comparison below shows.
  EXPECT_EQ(keychain.createPrivateKey(asBytes("ns.tls.private-key"), again), kKeychainDuplicateItem);

  UniqueEvpPkey loaded;
  // A new handle has no key in memory, so this one has to come from the folder.
  ASSERT_EQ(Keychain(root).copyPrivateKey(asBytes("ns.tls.private-key"), loaded), kKeychainSuccess);
  // EVP_PKEY_eq returns 1 for equal keys, but 0 or a negative number otherwise, so the result is
  // compared with 1 and not used as a truth value.
  EXPECT_EQ(EVP_PKEY_eq(created.get(), loaded.get()), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(loaded.get()), 256);
  const auto hash = Keychain::publicKeyHash(loaded.get());
  EXPECT_EQ(hash.size(), 20u);
  EXPECT_EQ(hash, Keychain::publicKeyHash(created.get()));

  EXPECT_EQ(keychain.deletePrivateKey(asBytes("ns.tls.private-key")), kKeychainSuccess);
  EXPECT_EQ(keychain.copyPrivateKey(asBytes("ns.tls.private-key"), loaded), kKeychainItemNotFound);
}

TEST_F(KeychainTest, CertificatesAreFoundByPublicKeyHash) {
  // The hash is made up and has no relation to the bytes below. The store files a certificate
  // under the hash the caller passes and gives the bytes back unchanged, so a correct pairing is
  // up to the caller.
  const Bytes hash(20, 0xAB);
  const Bytes der = {0x30, 0x03, 0x02, 0x01, 0x07};
  Bytes found;
  EXPECT_EQ(keychain.copyCertificate(hash, found), kKeychainItemNotFound);
  ASSERT_EQ(keychain.addCertificate("ns.tls.certificate", hash, der), kKeychainSuccess);
  EXPECT_EQ(keychain.addCertificate("ns.tls.certificate", hash, der), kKeychainDuplicateItem);
  ASSERT_EQ(keychain.copyCertificate(hash, found), kKeychainSuccess);
  EXPECT_EQ(found, der);
  EXPECT_EQ(keychain.deleteCertificate(hash), kKeychainSuccess);
  EXPECT_EQ(keychain.copyCertificate(hash, found), kKeychainItemNotFound);
}

TEST_F(KeychainTest, OneTagMayHoldSeveralKeysFoundByTheirLabels) {
  const auto tag = asBytes("host.tls-key");
  UniqueEvpPkey first;
  ASSERT_EQ(keychain.createPrivateKey(tag, first), kKeychainSuccess);
  UniqueEvpPkey second(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  // addPrivateKey accepts another key under a used tag and refuses only the same key again, while
  // createPrivateKey refuses as soon as the tag holds any key.
  ASSERT_EQ(keychain.addPrivateKey(tag, second.get()), kKeychainSuccess);
  EXPECT_EQ(keychain.addPrivateKey(tag, second.get()), kKeychainDuplicateItem);
  UniqueEvpPkey third;
  EXPECT_EQ(keychain.createPrivateKey(tag, third), kKeychainDuplicateItem);  // the tag is taken
  // The function takes variable arguments and reads the RSA size as a size_t, so the type is
  // spelled out; a plain int would not match. The store takes only elliptic curve keys of the
  // right kind, hence kKeychainBadParameter.
  UniqueEvpPkey rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
  EXPECT_EQ(keychain.addPrivateKey(tag, rsa.get()), kKeychainBadParameter);

  std::vector<KeychainKey> keys;
  ASSERT_EQ(Keychain(root).copyPrivateKeys(tag, keys), kKeychainSuccess);
  ASSERT_EQ(keys.size(), 2u);
  for (const auto& key : keys) {
    EXPECT_TRUE(key.ellipticCurve);
    EXPECT_EQ(key.sizeInBits, 256);
    EXPECT_EQ(key.applicationLabel, Keychain::publicKeyHash(key.key.get()));
    // The keys may come back in either order, so each is matched against both; the differing
    // labels below then rule out the same key twice.
    EXPECT_TRUE(EVP_PKEY_eq(key.key.get(), first.get()) == 1 || EVP_PKEY_eq(key.key.get(), second.get()) == 1);
  }
  EXPECT_NE(keys[0].applicationLabel, keys[1].applicationLabel);

  EXPECT_EQ(keychain.deletePrivateKey(tag), kKeychainSuccess);
  // One deletion by tag removed both keys, not just the first.
  EXPECT_EQ(keychain.copyPrivateKeys(tag, keys), kKeychainItemNotFound);
}

TEST_F(KeychainTest, CertificatesAreFoundByLabel) {
  KeychainCertificate found;
  EXPECT_EQ(keychain.copyCertificateLabelled("Host", found), kKeychainItemNotFound);
  // Another label is stored first, so the lookup must compare labels and cannot simply return
  // whatever certificate it meets.
  ASSERT_EQ(keychain.addCertificate("Other", Bytes(20, 0x01), Bytes{0x30, 0x00}), kKeychainSuccess);
  EXPECT_EQ(keychain.copyCertificateLabelled("Host", found), kKeychainItemNotFound);
  ASSERT_EQ(keychain.addCertificate("Host", Bytes(20, 0x02), Bytes{0x30, 0x01, 0x05}), kKeychainSuccess);
  ASSERT_EQ(keychain.copyCertificateLabelled("Host", found), kKeychainSuccess);
  EXPECT_EQ(found.label, "Host");
  EXPECT_EQ(found.publicKeyHash, Bytes(20, 0x02));
  EXPECT_EQ(found.der, (Bytes{0x30, 0x01, 0x05}));
}

TEST_F(KeychainTest, CountsEveryItemOperation) {
  // The counter is static and shared by all handles in the process, so only its growth is
  // compared; earlier tests have already added to it.
  const auto before = Keychain::operationCount();
  Bytes value;
  UniqueEvpPkey key;
  keychain.copyPassword("svc", "acct", value);
  keychain.copyPrivateKey(asBytes("tag"), key);
  Keychain(root).copyCertificate(Bytes(20, 0x01), value);
  // All three lookups were for items that do not exist and one went through a temporary handle,
  // and each still counts once.
  EXPECT_EQ(Keychain::operationCount() - before, 3u);
  Keychain::publicKeyHash(key.get());  // computes, touches no item
  EXPECT_EQ(Keychain::operationCount() - before, 3u);
}

TEST(KeychainInMemory, KeepsItemsAsAFolderWouldAndSharesThemWithItsCopiesOnly) {
  const Keychain keychain = Keychain::inMemory();
  // Copying the handle shares the items, so a change made through one is seen through the other in
  // both directions.
  const Keychain copy = keychain;  // a second handle on the same items
  Bytes value;
  for (const auto& account : {"epoch", "..", "device:a/b"}) {
    EXPECT_EQ(keychain.updatePassword("svc", account, asBytes("x")), kKeychainItemNotFound);
    EXPECT_EQ(keychain.addPassword("svc", account, asBytes("first")), kKeychainSuccess);
    EXPECT_EQ(copy.addPassword("svc", account, asBytes("again")), kKeychainDuplicateItem);
    EXPECT_EQ(copy.updatePassword("svc", account, asBytes("second")), kKeychainSuccess);
    ASSERT_EQ(keychain.copyPassword("svc", account, value), kKeychainSuccess);
    EXPECT_EQ(text(value), "second");
  }
  // This service name begins with "svc", so listing or deleting "svc" by prefix instead of by
  // whole name would catch this item as well.
  ASSERT_EQ(keychain.setPassword("svc-2", "kept", asBytes("k")), kKeychainSuccess);
  std::vector<std::string> listed;
  ASSERT_EQ(copy.listAccounts("svc", listed), kKeychainSuccess);
  EXPECT_EQ(listed, (std::vector<std::string>{"..", "device:a/b", "epoch"}));
  EXPECT_EQ(keychain.deletePassword("svc", ".."), kKeychainSuccess);
  EXPECT_EQ(keychain.deletePassword("svc", ".."), kKeychainItemNotFound);
  EXPECT_EQ(keychain.deleteAllPasswords("svc"), kKeychainSuccess);
  EXPECT_EQ(keychain.listAccounts("svc", listed), kKeychainItemNotFound);
  EXPECT_EQ(copy.copyPassword("svc-2", "kept", value), kKeychainSuccess);
  EXPECT_EQ(keychain.addPassword("", "a", asBytes("v")), kKeychainBadParameter);

  UniqueEvpPkey created;
  ASSERT_EQ(keychain.createPrivateKey(asBytes("tag"), created), kKeychainSuccess);
  UniqueEvpPkey again;
  EXPECT_EQ(copy.createPrivateKey(asBytes("tag"), again), kKeychainDuplicateItem);
  std::vector<KeychainKey> keys;
  ASSERT_EQ(copy.copyPrivateKeys(asBytes("tag"), keys), kKeychainSuccess);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(EVP_PKEY_eq(keys[0].key.get(), created.get()), 1);
  EXPECT_EQ(keys[0].applicationLabel, Keychain::publicKeyHash(created.get()));

  // From here the certificate and the key above are used to show that every kind of item is shared
  // with the copy.
  ASSERT_EQ(keychain.addCertificate("Host", Bytes(20, 0x02), Bytes{0x30, 0x00}), kKeychainSuccess);
  KeychainCertificate certificate;
  ASSERT_EQ(copy.copyCertificateLabelled("Host", certificate), kKeychainSuccess);
  EXPECT_EQ(certificate.publicKeyHash, Bytes(20, 0x02));

  // Another in-memory keychain holds nothing of these, and no folder was made.
  const Keychain other = Keychain::inMemory();
  EXPECT_EQ(other.copyPassword("svc-2", "kept", value), kKeychainItemNotFound);
  EXPECT_EQ(other.copyPrivateKeys(asBytes("tag"), keys), kKeychainItemNotFound);
  EXPECT_EQ(other.copyCertificate(Bytes(20, 0x02), value), kKeychainItemNotFound);
  // These are the places where the store's folders would turn up if an in-memory keychain still
  // built file paths without a root in front of them.
  for (const auto* folder : {"/generic", "/keys", "/certificates", "/.lock"}) EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(keychain.deletePrivateKey(asBytes("tag")), kKeychainSuccess);
  EXPECT_EQ(copy.copyPrivateKey(asBytes("tag"), created), kKeychainItemNotFound);
}

TEST(KeychainDefaultRoot, FollowsTheEnvironment) {
  // Has to be in scope before the first Keychain() below: it supplies the default root, and
  // without it the password would go to the keychain of the user running the tests.
  test::TempKeychain temp;
  EXPECT_EQ(Keychain::defaultRoot(), temp.root());
  EXPECT_EQ(Keychain().setPassword("svc", "acct", asBytes("v")), kKeychainSuccess);
  EXPECT_TRUE(fs::is_directory(temp.root()));
}

}  // namespace
}  // namespace zyl::platform
