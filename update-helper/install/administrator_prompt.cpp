/*
 * Hands an installation over to root. The installed helper is resolved and its whole path checked
 * before the prompt is given that resolved path to run. The user's side waits for the exit status
 * and then updates its own cache.
 */
#include "update-helper/install/administrator_prompt.hpp"

#include <sys/stat.h>

#include <system_error>

#include "update-helper/failure.hpp"
#include "update-helper/install/installation_target.hpp"
#include "update-helper/native.hpp"
#include "update-helper/settings.hpp"
#include "update-helper/state.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {

bool rootsAlone(const std::filesystem::path& path, bool folder) {
  struct stat attributes {};
  // lstat looks at the entry itself, so a link fails the type test below even when its target
  // would pass.
  if (::lstat(path.c_str(), &attributes) != 0) return false;
  if (folder ? !S_ISDIR(attributes.st_mode) : !S_ISREG(attributes.st_mode)) return false;
  return attributes.st_uid == 0 && (attributes.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path rootOwnedHelper(const std::filesystem::path& target) {
  std::error_code error;
  // Resolved, so that each folder checked below is one the run goes through.
  const auto helper = std::filesystem::canonical(target / kInstalledHelper, error);
  if (error || !rootsAlone(helper, false)) throw Failure("authorization");
  // Climbs from the helper's own folder and tests "/" as well before returning. The root folder is
  // its own parent, so without the comparison the loop would never end.
  for (auto folder = helper.parent_path();; folder = folder.parent_path()) {
    if (!rootsAlone(folder, true)) throw Failure("authorization");
    if (folder == folder.root_path()) return helper;
  }
}

void installAsAdministrator(const std::filesystem::path& target, const Release& release) {
  const auto helper = rootOwnedHelper(target);
  const auto& run = settings();
  // The helper and the seven words after it make the eight that applyAsAdministrator() insists on;
  // adding or dropping one here makes it return 1.
  const int status = native::run({administratorPrompt(), native::utf8(helper), "apply-admin", run.platform,
                                  run.architecture, run.installed, native::utf8(run.cache), "0",
                                  native::utf8(target)});
  if (status != 0) throw Failure("authorization");
  std::filesystem::remove(run.cache / "ready.tsv");
  state("current", release.version);
}

}  // namespace zyl::updates
