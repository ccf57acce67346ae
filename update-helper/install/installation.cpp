/*
 * Takes an update from its ready record in the cache to the replaced tree. The command waits for
 * the application and holds its lock around the shared routine, which checks the release and the
 * target before it picks one of three ways: the administrator prompt, dpkg or the swap.
 */
#include "update-helper/install/installation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "update-helper/cache_files.hpp"
#include "update-helper/commands.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/install/administrator_prompt.hpp"
#include "update-helper/install/application_lock.hpp"
#include "update-helper/install/application_wait.hpp"
#include "update-helper/install/dpkg_install.hpp"
#include "update-helper/install/installation_target.hpp"
#include "update-helper/install/tree_swap.hpp"
#include "update-helper/native.hpp"
#include "update-helper/numbers.hpp"
#include "update-helper/package.hpp"
#include "update-helper/settings.hpp"
#include "update-helper/state.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

std::filesystem::path inCache(const char* name) { return settings().cache / name; }

bool userMayWrite(const InstallationPlace& place) {
  return place.parent && ::faccessat(place.parent.get(), ".", W_OK, AT_EACCESS) == 0;
}

}  // namespace

void applyCommand(const std::vector<std::string>& words) {
  waitForApplication(number(words[6]), applicationProbes());
  // Held to the end: an instance started now finds it taken.
  const ApplicationLock instance(applicationLockFile(), applicationProbes());
  apply(native::path(words[7]), false);
}

void apply(const std::filesystem::path& target, bool administrator) {
  const auto place = administrator ? rootPlace() : userPlace(target);
  // Root's leftovers are root's run's to clear.
  if (administrator || userMayWrite(place)) recoverLeftovers(place);

  const auto found = metadata(inCache("ready.tsv"));
  if (!newerThanInstalled(found)) throw Failure("downgrade");
  const auto tree = verify(found);
  checkInstallationTarget(place, version(found.version));

  // The release and the target were checked first, so a downgrade or a store's tree fails without
  // a prompt. This branch leaves ready.tsv in place and records no state itself.
  if (!administrator && !userMayWrite(place)) {
    installAsAdministrator(target, found);
    return;
  }
  if (administrator && dpkgOwned(place)) {
    dpkgInstall(place, found);
    return;
  }
  swapTree(place, tree, found.version);
  if (administrator) return;
  // Reached only after the swap returned: had it thrown, ready.tsv would still be there for
  // another attempt.
  std::filesystem::remove(inCache("ready.tsv"));
  state("current", found.version);
}

}  // namespace zyl::updates
