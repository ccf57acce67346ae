#pragma once
// Installing the verified update over the application once it has quit.
// Runs with the run settings set; the user's run holds the cache lock.
#include <filesystem>
#include <string>
#include <vector>

namespace zyl::updates {

// The "apply" command (8 words): waits for the process of word 6 (parsed
// with `number`) to end, then apply(word 7, false).
void applyCommand(const std::vector<std::string>& words);

// Puts the release of ready.tsv in place of the tree at `target`:
// ready.tsv loaded ("cache_read" when missing), newer than the installed
// version ("downgrade"), the package verified again, the target checked
// (checkInstallationTarget). A user who cannot write the target's folder
// hands over to the administrator prompt (installAsAdministrator). The
// administrator's run updates a tree that dpkg owns through dpkg, and
// otherwise swaps only under a folder of root's that nobody else may write
// ("installation_target"). The user's run then removes ready.tsv and
// records "current"; the administrator's writes nothing in the cache. The
// package's extraction is removed on every path.
void apply(const std::filesystem::path& target, bool administrator);

}  // namespace zyl::updates
