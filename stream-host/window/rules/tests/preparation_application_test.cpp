/*
 * Writes small desktop entry files into a temporary folder and checks which are taken as a
 * preparation application, and with what name, path and identifier. Each table row becomes one
 * file, which is read back through the function under test.
 */
#include "stream-host/window/rules/preparation_application.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/launcher/application_workspace.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

TEST(PreparationApplication, OnlyApplicationEntriesWithACommandAreTaken) {
  const test::TempFolder folder;
  struct Case {
    const char* file;
    const char* contents;
    std::optional<std::string> name;  // nothing: not taken
  };
  // A translated Name[id] does not count as the name, so "Tool.Launcher.desktop" falls back to its
  // file name without the last extension. The extension matches in any case, and an Exec line in
  // another group does not count.
  const std::vector<Case> cases = {
      {"game.desktop", "[Desktop Entry]\nType=Application\nName=My Game\nName[id]=Permainan\nExec=true --x\n",
       "My Game"},
      {"Tool.Launcher.desktop", "[Desktop Entry]\nName[id]=Alat\nType=Application\nExec=true\n", "Tool.Launcher"},
      {"upper.DESKTOP", "# note\n[Desktop Entry]\nType=Application\nExec=true\n", "upper"},
      {"link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n", std::nullopt},
      {"noexec.desktop", "[Desktop Entry]\nType=Application\nName=Nothing\n", std::nullopt},
      {"action.desktop", "[Desktop Entry]\nType=Application\n[Desktop Action new]\nExec=true\n", std::nullopt},
      {"plain.txt", "[Desktop Entry]\nType=Application\nExec=true\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // The stream below has its own block so that the text is flushed and closed before the file is
    // read.
    const auto path = folder.path() / c.file;
    { std::ofstream(path) << c.contents; }
    const auto chosen = preparationApplication(path);
    // Stops the test on a mismatch, because the name is dereferenced further down.
    ASSERT_EQ(chosen.has_value(), c.name.has_value()) << c.file;
    if (!chosen) continue;
    EXPECT_EQ(chosen->name, *c.name);
    EXPECT_EQ(chosen->path, path.string());
    EXPECT_EQ(chosen->identifier, platform::applicationIdentifier(path)) << c.file;
  }
  EXPECT_FALSE(preparationApplication(folder.path() / "missing.desktop"));
  EXPECT_FALSE(preparationApplication(folder.path()));
}

}  // namespace
}  // namespace zyl::host
