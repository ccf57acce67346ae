#pragma once
// The helper's commands. Each runs with the run settings set and the cache
// lock held, reports through state.tsv and fails with an error word.
#include "update-helper/release.hpp"

namespace zyl::updates {

// Fetches the release feed, keeps it as feed.tsv once it passed the checks
// and records "current", "ready" (the waiting package verified again) or
// "available".
void check();

// Fetches the package of feed.tsv's release, checks its size and digest,
// fetches its signature (the package's address + ".sig", at most 256
// bytes), verifies it as package.deb beside package.deb.sig and records
// "ready", with ready.tsv a copy of feed.tsv.
void download();

// Whether the release is strictly newer than the installed version.
bool newerThanInstalled(const Release& release);

}  // namespace zyl::updates
