#include "smart-bridge/records/file_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "outcome.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::internet {
namespace {

namespace fs = std::filesystem;
using test::outcome;

fs::path write(const fs::path& path, std::size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, 's');
  return path;
}

TEST(FileBytes, ReadsSmallRegularFilesOnly) {
  zyl::test::TempFolder folder;
  const fs::path full = write(folder.path() / "full", kFileBytes);
  const fs::path large = write(folder.path() / "large", kFileBytes + 1);
  const fs::path empty = write(folder.path() / "empty", 0);
  fs::create_symlink(full, folder.path() / "link");
  fs::create_directory(folder.path() / "folder");
  ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);

  struct Case {
    const char* name;
    fs::path path;
    const char* expected;
  };
  const Case cases[] = {
      {"8,192 bytes", full, "ok"},
      {"empty file", empty, "ok"},
      {"8,193 bytes", large, "authentication"},
      {"symbolic link to a good file", folder.path() / "link", "authentication"},
      {"fifo without a writer", folder.path() / "fifo", "authentication"},
      {"folder", folder.path() / "folder", "authentication"},
      {"missing", folder.path() / "missing", "authentication"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome([&] { file_bytes(c.path); }), c.expected) << c.name;
  EXPECT_EQ(file_bytes(full), Bytes(kFileBytes, 's'));
}

TEST(FileBytes, PrivateReadRefusesFilesOthersMayRead) {
  zyl::test::TempFolder folder;
  const fs::path file = write(folder.path() / "state", 3);
  const struct {
    fs::perms mode;
    const char* expected;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write, "ok"},
      {fs::perms::owner_read, "ok"},
      {fs::perms::owner_read | fs::perms::group_read, "authentication"},
      {fs::perms::owner_read | fs::perms::others_read, "authentication"},
      {fs::perms::owner_read | fs::perms::others_write, "authentication"},
  };
  for (const auto& c : cases) {
    fs::permissions(file, c.mode);
    EXPECT_EQ(outcome([&] { private_file_bytes(file); }), c.expected) << static_cast<int>(c.mode);
  }
}

}  // namespace
}  // namespace zyl::internet
