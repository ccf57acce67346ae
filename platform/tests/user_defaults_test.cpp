/*
 * Tests the settings store against real files in a temporary folder: typed values, sharing between
 * handles, damaged files, failed writes, ownership checks and concurrent writers. Handles of one
 * file share their values in memory while any of them lives. A test that means to read from disk
 * therefore lets the earlier handles go first, by a block, a loop pass or joined threads.
 */
#include "platform/user_defaults.hpp"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;

// Keeps the permission bits and drops the file type: a regular file's 0100600 becomes 0600.
unsigned modeOf(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A missing file gives an empty string, so comparing it with expected JSON fails.
std::string contents(const fs::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

class UserDefaultsTest : public testing::Test {
 protected:
  // Must be declared before the folder, whose initializer calls temp.path(). The folder is only
  // named here; a test or the first write creates it.
  test::TempFolder temp;
  fs::path folder = temp.path() / "config" / "zyl-stream";
};

TEST_F(UserDefaultsTest, ValuesPersistTypedInAPrivateFile) {
  {
    UserDefaults defaults("com.zyl.test", folder);
    EXPECT_FALSE(defaults.object("language"));
    defaults.set("language", "id");
    defaults.set("requirePairingCode", true);
    defaults.set("application.desktop.exitTimeout", 7);
    defaults.set("ratio", 0.5);
    EXPECT_TRUE(defaults.synchronize());
  }
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "com.zyl.test.json"), 0600u);

  const UserDefaults reread("com.zyl.test", folder);
  EXPECT_EQ(reread.string("language"), "id");
  EXPECT_EQ(reread.boolean("requirePairingCode"), true);
  EXPECT_EQ(reread.integer("application.desktop.exitTimeout"), 7);
  // A whole number can be read as a real one, but 0.5 below cannot be read as an integer.
  EXPECT_EQ(reread.real("application.desktop.exitTimeout"), 7.0);
  EXPECT_EQ(reread.real("ratio"), 0.5);
  // A value of another type is not converted.
  EXPECT_FALSE(reread.string("requirePairingCode"));
  EXPECT_FALSE(reread.boolean("language"));
  EXPECT_FALSE(reread.integer("ratio"));
}

TEST_F(UserDefaultsTest, HandlesOfOneDomainShareChangesAndRemoveIsWritten) {
  UserDefaults first("com.zyl.test", folder);
  UserDefaults second("com.zyl.test", folder);
  first.set("pairingCode", "ABCD");
  EXPECT_EQ(second.string("pairingCode"), "ABCD");
  second.remove("pairingCode");
  EXPECT_FALSE(first.object("pairingCode"));
  EXPECT_EQ(contents(folder / "com.zyl.test.json"), "{}");
  first.restore("pairingCode", Json("WXYZ"));
  // restore() writes at once, like set(); with nullopt it removes the key.
  EXPECT_EQ(contents(folder / "com.zyl.test.json"), R"({"pairingCode":"WXYZ"})");
  first.restore("pairingCode", std::nullopt);
  EXPECT_FALSE(second.object("pairingCode"));
}

TEST_F(UserDefaultsTest, DamagedFileReadsAsEmptyAndIsReplacedOnWrite) {
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the cut-off JSON is in the file
  // before the handle reads it.
  std::ofstream(folder / "com.zyl.test.json") << "{\"language\": ";
  UserDefaults defaults("com.zyl.test", folder);
  EXPECT_FALSE(defaults.object("language"));
  defaults.set("language", "en");
  EXPECT_EQ(contents(folder / "com.zyl.test.json"), R"({"language":"en"})");
}

TEST_F(UserDefaultsTest, FailedWriteKeepsMemoryAndSynchronizeReportsIt) {
  // A directory where the file belongs: the rename fails even for root.
  fs::create_directories(folder / "com.zyl.test.json" / "occupied");
  UserDefaults defaults("com.zyl.test", folder);
  defaults.set("language", "id");
  EXPECT_EQ(defaults.string("language"), "id");
  EXPECT_FALSE(defaults.synchronize());

  fs::remove_all(folder / "com.zyl.test.json");
  // The failed save was remembered, so this call writes again, now that nothing is in the way.
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(contents(folder / "com.zyl.test.json"), R"({"language":"id"})");
}

TEST_F(UserDefaultsTest, RefusesTextThatIsNotUtf8AndDomainsThatAreNotFileNames) {
  UserDefaults defaults("com.zyl.test", folder);
  // 0xC3 opens a two-byte sequence and 0x28 cannot continue it. The value is refused before it is
  // stored, so the key stays absent.
  EXPECT_THROW(defaults.set("name", std::string("\xC3\x28")), JsonError);
  EXPECT_FALSE(defaults.object("name"));
  for (const char* domain : {"", ".hidden", "../escape", "a/b", "with space"}) {
    EXPECT_THROW(UserDefaults(domain, folder), std::invalid_argument) << domain;
  }
}

TEST_F(UserDefaultsTest, StandardDomainFollowsXdgConfigHome) {
  const test::ScopedEnvironment config("XDG_CONFIG_HOME", (temp.path() / "config").string());
  auto defaults = UserDefaults::standard();
  EXPECT_EQ(defaults.file(), folder / "com.zyl.stream.json");
  // A value without a leading slash is ignored, and the folder then comes from HOME.
  const test::ScopedEnvironment relative("XDG_CONFIG_HOME", std::string("relative"));
  const test::ScopedEnvironment home("HOME", temp.path().string());
  EXPECT_EQ(UserDefaults::defaultFolder(), temp.path() / ".config" / "zyl-stream");
}

TEST_F(UserDefaultsTest, WhatAnotherUserCouldHaveWrittenIsNotAdopted) {
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* name;
    std::function<int()> loosen;
    // Without root these cases are passed over, as chown would fail.
    bool needsRoot;  // handing a file to another user does
  };
  const fs::path file = folder / "com.zyl.test.json";
  const Case cases[] = {
      {"folder 0777", [&] { return ::chmod(folder.c_str(), 0777); }, false},
      {"file 0666", [&] { return ::chmod(file.c_str(), 0666); }, false},
      {"folder of another user", [&] { return ::chown(folder.c_str(), kOtherUser, -1); }, true},
      {"file of another user", [&] { return ::chown(file.c_str(), kOtherUser, -1); }, true},
      {"a FIFO in the file's place",
       [&] {
         // Opening a FIFO for reading normally waits for a writer; a blocking open would hang the
         // test here.
         fs::remove(file);
         return ::mkfifo(file.c_str(), 0600);
       },
       false},
  };
  // Each pass builds a fresh private folder and file and then loosens one thing, so that one thing
  // alone must cause the refusal. The handle ends with the pass, so the next one reads the disk
  // again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    std::ofstream(file) << R"({"hostClientID":"planted"})";
    ASSERT_EQ(c.loosen(), 0);
    UserDefaults defaults("com.zyl.test", folder);
    EXPECT_FALSE(defaults.object("hostClientID"));
  }
  // Nor is anything written into a folder others could write to.
  fs::remove_all(folder);
  fs::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  UserDefaults defaults("com.zyl.other", folder);
  // The value is kept in memory, but no file may appear in the folder.
  defaults.set("language", "id");
  EXPECT_FALSE(defaults.synchronize());
  EXPECT_FALSE(fs::exists(folder / "com.zyl.other.json"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNoKey) {
  std::vector<std::jthread> writers;
  for (int thread = 0; thread < 8; ++thread) {
    writers.emplace_back([&, thread] {
      // Each thread has its own handle. Those alive together share one store; if all are gone for
      // a moment, the next one reads what the file holds by then. Either way no key may be lost.
      UserDefaults own("com.zyl.test", folder);
      for (int index = 0; index < 10; ++index) own.set("k" + std::to_string(thread * 10 + index), index);
    });
  }
  // Destroying a jthread joins it. Thread 3 with index 4 wrote k34 = 4, which is the key % 10
  // checked below.
  writers.clear();
  // Every handle is gone: this one reads the file.
  const UserDefaults reread("com.zyl.test", folder);
  for (int key = 0; key < 80; ++key) EXPECT_EQ(reread.integer("k" + std::to_string(key)), key % 10);
}

}  // namespace
}  // namespace zyl::platform
