/*
 * Checks the static launch helpers without starting anything: the Steam address made from a launch
 * mode, the modes offered with and without Steam, and the status text derived from a Steam folder
 * under the home directory. The status test points HOME, PATH and XDG_CONFIG_HOME into a temporary
 * folder, so a Steam client on the machine running the tests does not decide the result.
 */
#include "stream-host/service/application_launch.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "stream-host/catalog/host_localization.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

TEST(ApplicationLaunch, SteamUrlOfALaunchMode) {
  // The id must be a plain decimal number from 1 to 4294967295. A leading zero, a sign, a trailing
  // space or an eleventh digit gives no address, and 4294967296, one past the largest 32-bit
  // value, is refused instead of wrapping to 0.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"steam_big_picture", "steam://open/bigpicture"},
      {"steam_game:4294967295", "steam://rungameid/4294967295"},
      {"steam_game:570", "steam://rungameid/570"},
      {"steam_game:", std::nullopt},
      {"steam_game:0", std::nullopt},
      {"steam_game:0570", std::nullopt},
      {"steam_game:12a", std::nullopt},
      {"steam_game:+570", std::nullopt},
      {"steam_game:12345678901", std::nullopt},
      {"steam_game:4294967296", std::nullopt},
      {"steam_game:9999999999", std::nullopt},
      {"steam_game:570 ", std::nullopt},
      {"desktop", std::nullopt},
      {"steam_game", std::nullopt},
  };
  for (const auto& [mode, url] : cases) EXPECT_EQ(MacApplicationLaunch::steamURL(mode), url) << mode;
}

TEST(ApplicationLaunch, AdvertisedModes) {
  EXPECT_EQ(MacApplicationLaunch::advertisedModes(false), std::vector<std::string>{"desktop"});
  EXPECT_EQ(MacApplicationLaunch::advertisedModes(true),
            (std::vector<std::string>{"desktop", "steam_big_picture", "steam_game"}));
}

TEST(ApplicationLaunch, SteamStatusFollowsTheClient) {
  const zyl::test::TempFolder folder;
  const zyl::test::ScopedEnvironment config("XDG_CONFIG_HOME", folder.path().string());
  const zyl::test::ScopedEnvironment path("PATH", (folder.path() / "bin").string());
  const zyl::test::ScopedEnvironment home("HOME", folder.path().string());
  HostLocalization::select(HostLanguagePreference::english);
  EXPECT_FALSE(MacApplicationLaunch::steamAvailable());
  EXPECT_EQ(MacApplicationLaunch::steamStatus(), "Not installed");
  // The folder alone, still empty, turns the status from not installed to ready; no program has
  // been put on PATH.
  std::filesystem::create_directories(folder.path() / ".steam" / "steam");
  EXPECT_EQ(MacApplicationLaunch::steamApplicationURL(), folder.path() / ".steam" / "steam");
  EXPECT_EQ(MacApplicationLaunch::steamStatus(), "Ready · not running");
}

}  // namespace
}  // namespace zyl::host
