#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "stream-player/update/helper_fields.hpp"
#include "stream-player/update/release_version.hpp"
#include "stream-player/update/update_locations.hpp"
#include "stream-player/update/update_message.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

TEST(HelperFields, ReadsKeyTabValueLinesOrNothingAtAll) {
  std::string longest = "status\tready\n";
  longest.append(kMaximumHelperFile - longest.size(), '\n');
  struct Case {
    const char* name;
    std::string text;
    HelperFields expected;
  };
  const std::vector<Case> cases = {
      {"two lines", "status\tready\nversion\t1.4.0\n", {{"status", "ready"}, {"version", "1.4.0"}}},
      {"empty lines and no last line end", "\n\nstatus\tready\n\nversion\t1.4.0", {{"status", "ready"}, {"version", "1.4.0"}}},
      {"an empty value", "error\t\n", {{"error", ""}}},
      {"16,384 bytes", longest, {{"status", "ready"}}},
      {"16,385 bytes", longest + "\n", {}},
      {"three fields on a line", "status\tready\nversion\t1.4.0\textra\n", {}},
      {"a line without TAB", "status\tready\nversion\n", {}},
      {"a repeated key", "status\tready\nstatus\tcurrent\n", {}},
      {"invalid UTF-8", "status\tready\nversion\t1.4\xFF\n", {}},
      {"empty file", "", {}},
  };
  zyl::test::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder.path() / "state.tsv", std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(readHelperFields(folder.path() / "state.tsv"), c.expected);
  }
  EXPECT_TRUE(readHelperFields(folder.path() / "missing.tsv").empty());
  std::filesystem::create_directory(folder.path() / "folder.tsv");
  EXPECT_TRUE(readHelperFields(folder.path() / "folder.tsv").empty());
  std::filesystem::create_symlink(folder.path() / "state.tsv", folder.path() / "link.tsv");
  EXPECT_TRUE(readHelperFields(folder.path() / "link.tsv").empty());
}

TEST(ReleaseVersion, OnlyThreeDecimalPartsCompare) {
  struct Case {
    const char* installed;
    const char* candidate;
    bool newer;
  };
  const std::vector<Case> cases = {
      {"1.3.9", "1.4.0", true},   {"1.3.9", "1.3.10", true}, {"1.3.9", "1.3.9", false},
      {"1.4.0", "1.3.9", false},  {"1.3.9", "1.4", false},   {"1.3.9", "1.4.x", false},
      {"1.3.9", "1..4.0", true},  {"1.3.9", "2.0.0.0", false}, {"0.0.0", "0.0.1", true},
      {"1.3", "1.4.0", false},    {"1.3.9", "+1.4.0", false}, {"", "1.4.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + " vs " + c.candidate);
    EXPECT_EQ(isNewerRelease(c.installed, c.candidate), c.newer);
  }
}

TEST(UpdateMessageKey, NamesTheCatalogRowForEveryState) {
  struct Case {
    const char* status;
    const char* error;
    bool requested;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"idle", "", false, "desktop_update_idle"},
      {"checking", "", false, "desktop_update_checking"},
      {"current", "", false, "desktop_update_current"},
      {"available", "", false, "desktop_update_available"},
      {"downloading", "", false, "desktop_update_downloading"},
      {"ready", "", false, "desktop_update_ready"},
      {"ready", "", true, "desktop_update_wait"},
      {"available", "", true, "desktop_update_available"},
      {"error", "network", false, "desktop_update_error"},
      {"error", "helper_missing", false, "desktop_update_unavailable"},
      {"ready", "helper_missing", true, "desktop_update_unavailable"},
      {"unknown", "", false, "desktop_update_error"},
      {"", "", false, "desktop_update_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + "/" + c.error);
    EXPECT_EQ(updateMessageKey(c.status, c.error, c.requested), c.key);
  }
}

TEST(UpdateLocations, ThisInstallationsFoldersAndHelper) {
  zyl::test::ScopedEnvironment home("HOME", "/home/someone");
  zyl::test::ScopedEnvironment cache("XDG_CACHE_HOME", "/elsewhere/cache");
  zyl::test::ScopedEnvironment data("XDG_DATA_HOME", "/home/someone/data");
  zyl::test::ScopedEnvironment bundle("ZYL_BUNDLE_ROOT", "/opt/zyl");
  const auto locations = UpdateLocations::ofThisInstallation();
  EXPECT_EQ(locations.cache, "/home/someone/.cache/com.zyl.stream/updates/linux-amd64");
  EXPECT_EQ(locations.preferences, "/home/someone/data/com.zyl.stream/automatic-updates");
  EXPECT_EQ(locations.schedule(), "/home/someone/data/com.zyl.stream/update-check-state.tsv");
  EXPECT_EQ(locations.helper, "/opt/zyl/lib/zyl-stream/zyl-update-helper");
  EXPECT_EQ(locations.bundle, "/opt/zyl");

  zyl::test::ScopedEnvironment relative("ZYL_BUNDLE_ROOT", "relative");
  EXPECT_TRUE(UpdateLocations::ofThisInstallation().helper.empty());
}

}  // namespace
}  // namespace zyl::player
