#pragma once
// The "apply-admin" command: the installed helper, run as root by the
// administrator prompt, installs for the user whose cache it is given.
#include <string>
#include <vector>

namespace zyl::updates {

// Returns 1 without a word unless the real and the effective user are
// root and there are 8 words. Then checks the cache folder (opened without
// following a link): a directory of a user other than root, that user the
// one pkexec names in PKEXEC_UID and with an account ("cache_owner"),
// lying at <their home>/.cache/com.zyl.stream/updates/linux-amd64 both as
// written and fully resolved ("cache_path"). Runs its tools with PATH and
// LC_ALL=C only and umask 022, removes the folders of root's runs that are
// gone from /var/tmp, copies ready.tsv, the package and its signature into
// a folder of root's and installs from those copies with apply(·, true):
// into the tree of its own executable, whatever word 7 says. Writes
// nothing into the user's cache and takes no lock: the user's helper that
// started it holds the lock and records the outcome.
int applyAsAdministrator(const std::vector<std::string>& words);

}  // namespace zyl::updates
