#pragma once
// The user's helper asks for an administrator to install into a folder it
// cannot write: the installed helper runs again as root ("apply-admin").
#include <filesystem>

#include "update-helper/release.hpp"

namespace zyl::updates {

// `path` is a folder (or, with `folder` false, a regular file) of root's
// that neither group nor others may write; a link is neither.
bool rootsAlone(const std::filesystem::path& path, bool folder);

// The installed helper of `target` (lib/zyl-stream/zyl-update-helper),
// fully resolved, when it and every folder from "/" down to it belong to
// root and can be written by neither group nor others: nobody but root can
// have put what root is about to run there. "authorization" otherwise.
std::filesystem::path rootOwnedHelper(const std::filesystem::path& target);

// Runs the administrator prompt (pkexec) with that helper and the words
// "apply-admin", the platform, the architecture, the installed version,
// the cache folder, "0" and `target`, no shell between. Any status but 0
// (prompt dismissed, refused, no agent, the root run failed) fails with
// "authorization"; on success removes ready.tsv and records "current" with
// the release's version.
void installAsAdministrator(const std::filesystem::path& target, const Release& release);

}  // namespace zyl::updates
