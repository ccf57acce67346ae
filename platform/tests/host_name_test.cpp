/*
 * Checks that a host name comes from the PRETTY_HOSTNAME entry, with its quotes and escapes
 * resolved, and from the system when that entry is blank or the file is missing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host_name.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::platform {
namespace {

std::string systemName() {
  // The zeroed last byte is never offered to gethostname, so even a cut-off name stays terminated.
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  ::gethostname(buffer.data(), buffer.size() - 1);
  return buffer.data();
}

TEST(HostName, PrettyNameWinsElseTheSystemName) {
  struct Row {
    std::string file;  // the machine-info text; empty: no file
    std::string expected;
  };
  const std::vector<Row> rows{
      {"PRETTY_HOSTNAME=\"Ruang Kerja\"\nCHASSIS=desktop\n", "Ruang Kerja"},
      {"CHASSIS=laptop\nPRETTY_HOSTNAME='Laptop Ani'\n", "Laptop Ani"},
      {"PRETTY_HOSTNAME=Studio\\ Satu\n", "Studio Satu"},
      {"PRETTY_HOSTNAME=\"  \"\n", systemName()},
      {"", systemName()},
  };
  const test::TempFolder folder;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const auto path = folder.path() / "machine-info";
    // Without this, the empty row would read the file left by the row before.
    std::filesystem::remove(path);
    if (!row.file.empty()) std::ofstream(path) << row.file;
    EXPECT_EQ(localizedHostName(path), row.expected);
  }
}

}  // namespace
}  // namespace zyl::platform
