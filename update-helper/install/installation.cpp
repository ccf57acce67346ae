#include "update-helper/install/installation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "update-helper/cache_files.hpp"
#include "update-helper/commands.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/install/administrator_prompt.hpp"
#include "update-helper/install/application_wait.hpp"
#include "update-helper/install/dpkg_install.hpp"
#include "update-helper/install/installation_target.hpp"
#include "update-helper/install/tree_swap.hpp"
#include "update-helper/mounted.hpp"
#include "update-helper/native.hpp"
#include "update-helper/numbers.hpp"
#include "update-helper/package.hpp"
#include "update-helper/settings.hpp"
#include "update-helper/state.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

std::filesystem::path inCache(const char* name) { return settings().cache / name; }

bool userMayWrite(const std::filesystem::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

void applyCommand(const std::vector<std::string>& words) {
  waitForApplication(number(words[6]), applicationProbes());
  apply(native::path(words[7]), false);
}

void apply(const std::filesystem::path& target, bool administrator) {
  const auto found = metadata(inCache("ready.tsv"));
  if (!newerThanInstalled(found)) throw Failure("downgrade");
  verify(found);
  checkInstallationTarget(target, version(found.version));

  if (!administrator && !userMayWrite(target.parent_path())) {
    installAsAdministrator(target, found);
    return;
  }
  if (administrator && dpkgOwned(target)) {
    dpkgInstall(target, found);
    return;
  }
  // Root swaps trees only where no one else could have put something.
  if (administrator && !rootsAlone(target.parent_path(), true)) throw Failure("installation_target");
  {
    const Mounted mounted(inCache("mounted"));
    swapTree(mounted.application(), target, found.version);
  }
  if (administrator) return;
  std::filesystem::remove(inCache("ready.tsv"));
  state("current", found.version);
}

}  // namespace zyl::updates
