#pragma once
// Installing the verified update over the application once it has quit.
// Runs with the run settings set; the user's run holds the cache lock.
#include <filesystem>
#include <string>
#include <vector>

namespace zyl::updates {

// The "apply" command (8 words): waits for the process of word 6 (parsed
// with `number`) to end, takes the application's single-instance lock
// (held to the end of the run; "application_running" while another
// instance keeps it), then apply(word 7, false).
void applyCommand(const std::vector<std::string>& words);

// Puts the release of ready.tsv in place of the installed tree. First
// removes what dead runs left beside it (the user's run only where it may
// write). Then: ready.tsv loaded ("cache_read" when missing), newer than
// the installed version ("downgrade"), the package verified again, the
// target checked (checkInstallationTarget). The user's run works on
// `target`; a user who cannot write its folder hands over to the
// administrator prompt (installAsAdministrator). The administrator's run
// ignores `target` and works on the tree of its own executable
// (rootPlace); it updates a tree that dpkg owns through dpkg. Otherwise
// the tree is swapped in one step (swapTree). The user's run then removes
// ready.tsv and records "current"; the administrator's writes nothing in
// the cache. The package's extraction is removed on every path.
void apply(const std::filesystem::path& target, bool administrator);

}  // namespace zyl::updates
