/*
 * Checks how a login item is written to, read back from and removed from an autostart folder,
 * using real files. An item is built from a name, an executable path and a folder; status() is
 * then compared with what the disk holds, whether the item wrote the entry itself or the test
 * planted it. The first test follows one entry from registration to removal, the second feeds
 * hand-written entries to status(), and the third makes registration fail in three ways and looks
 * at what stays behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/login_item.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::platform {
namespace {

// A file that cannot be opened gives an empty string here, not an error.
std::string contents(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Makes the parent folders first, since an ofstream does not create them. The stream is a
// temporary, so the text is flushed and the file closed at the end of the statement, before
// status() reads it.
void write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(LoginItemTest, RegisterWritesAnEntryThatReadsBackAndUnregisterRemovesIt) {
  const test::TempFolder home;
  // A path with a space, a quote and a percent sign needs every quoting rule.
  const std::filesystem::path executable = "/opt/ZYL Stream/bin/zyl\"stream%1";
  const LoginItem item("zyl-stream", executable, home.path() / "autostart");
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

  item.registerItem();
  EXPECT_EQ(item.status(), LoginItem::Status::enabled);
  const auto text = contents(item.entryPath());
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // Two layers of escaping meet: quoting turns the quote into \", and the backslash is then
  // doubled, so the file holds two backslashes before the quote. The percent sign doubles because
  // a single one would start a field code.
  EXPECT_NE(text.find("Exec=\"/opt/ZYL Stream/bin/zyl\\\\\"stream%%1\" --login-item\n"), std::string::npos) << text;
  // Cuts out the bare value: 5 is the length of "Exec=". With the match at 40 and the newline at
  // 100, this is substr(45, 55).
  const auto exec = text.substr(text.find("Exec=") + 5, text.find('\n', text.find("Exec=")) - text.find("Exec=") - 5);
  EXPECT_EQ(desktopExecArguments(exec), (std::vector<std::string>{executable.string(), "--login-item"}));
  // Nothing is left under a temporary name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path() / "autostart"), {}), 1);

  // Another executable does not count as this one's entry.
  EXPECT_EQ(LoginItem("zyl-stream", "/usr/bin/other", home.path() / "autostart").status(),
            LoginItem::Status::notRegistered);

  item.unregisterItem();
  EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
  item.unregisterItem();  // nothing to remove is no failure
}

TEST(LoginItemTest, EntriesThatDoNotStartThisExecutableAreNotEnabled) {
  struct Case {
    const char* name;
    std::string text;
    LoginItem::Status status;
  };
  // The two Hidden cases show that the key's value counts, not its presence. The line without =
  // turns down an entry whose Exec alone would match. The binary text is given its length, 3,
  // because its leading NUL would otherwise end the string at once.
  const std::vector<Case> cases = {
      {"plain", "[Desktop Entry]\nType=Application\nExec=/usr/bin/zyl-stream --login-item\n",
       LoginItem::Status::enabled},
      {"hidden", "[Desktop Entry]\nExec=/usr/bin/zyl-stream\nHidden=true\n", LoginItem::Status::notRegistered},
      {"hidden false", "[Desktop Entry]\nExec=/usr/bin/zyl-stream\nHidden=false\n", LoginItem::Status::enabled},
      {"no exec", "[Desktop Entry]\nType=Application\n", LoginItem::Status::notRegistered},
      {"exec of another group", "[Desktop Action x]\nExec=/usr/bin/zyl-stream\n", LoginItem::Status::notRegistered},
      {"open quote", "[Desktop Entry]\nExec=\"/usr/bin/zyl-stream\n", LoginItem::Status::notRegistered},
      {"bad escape", "[Desktop Entry]\nExec=/usr/bin/zyl-stream\\q\n", LoginItem::Status::notRegistered},
      {"line without =", "[Desktop Entry]\nExec=/usr/bin/zyl-stream\ngarbage\n", LoginItem::Status::notRegistered},
      {"binary", std::string("\0\xff\xfe", 3), LoginItem::Status::notRegistered},
  };
  for (const auto& c : cases) {
    const test::TempFolder home;
    const LoginItem item("zyl-stream", "/usr/bin/zyl-stream", home.path());
    write(item.entryPath(), c.text);
    EXPECT_EQ(item.status(), c.status) << c.name;
  }
  // A folder where the entry should be cannot be read as one.
  const test::TempFolder home;
  const LoginItem item("zyl-stream", "/usr/bin/zyl-stream", home.path());
  std::filesystem::create_directories(item.entryPath());
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

TEST(LoginItemTest, AFolderThatCannotBeWrittenFailsCleanly) {
  // procfs refuses new files even to root.
  const LoginItem readOnly("zyl-stream", "/usr/bin/zyl-stream", "/proc/self");
  EXPECT_THROW(readOnly.registerItem(), LoginItemError);
  EXPECT_EQ(readOnly.status(), LoginItem::Status::notRegistered);

  // A file where the folder should be.
  const test::TempFolder home;
  write(home.path() / "autostart", "not a folder");
  const LoginItem blocked("zyl-stream", "/usr/bin/zyl-stream", home.path() / "autostart");
  try {
    blocked.registerItem();
    // Reached only if nothing was thrown. The try block stands in for EXPECT_THROW so that the
    // message can be checked for the folder's name.
    ADD_FAILURE() << "registered inside a file";
  } catch (const LoginItemError& error) {
    EXPECT_NE(std::string(error.what()).find("autostart"), std::string::npos) << error.what();
  }

  // An entry the rename cannot replace leaves no temporary file behind.
  const test::TempFolder other;
  const LoginItem occupied("zyl-stream", "/usr/bin/zyl-stream", other.path());
  // write() makes parent folders, so the entry's own path becomes a folder holding a file, which
  // rename() cannot replace with a file.
  write(occupied.entryPath() / "inside", "x");
  EXPECT_THROW(occupied.registerItem(), LoginItemError);
  // The 1 is that planted folder; a leftover temporary file would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other.path()), {}), 1);
}

}  // namespace
}  // namespace zyl::platform
