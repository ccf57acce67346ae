#pragma once
// Putting a new application tree in the place of the installed one in one
// step, so that a run killed at any point leaves the old tree or the new
// one whole.
#include <string_view>

#include "update-helper/install/installation_target.hpp"
#include "update-helper/package_contents.hpp"

namespace zyl::updates {

// Removes what runs that are gone left beside the tree: every
// "<name>.zyl-update-<pid>" and "<name>.zyl-backup-<pid>" that no living
// run holds locked (a run holds its folders with flock). Leftovers that
// cannot be removed stay.
void recoverLeftovers(const InstallationPlace& place);

// Unpacks the package's tree (inspected as `tree`) beside the target as
// "<name>.zyl-update-<pid>" ("installation_target" when that name is taken
// or the folder has no room), the copy and the old tree locked against
// recoverLeftovers while this run lives, checks it with apple_app for `version`
// ("signature"), writes it and the folder to disk and exchanges it with
// the target in one rename (RENAME_EXCHANGE). The old tree, then under
// the temporary name, is removed; a failure there is thrown with the new
// tree already in place. Before the exchange the target is never touched
// and a failure removes the copy.
void swapTree(const InstallationPlace& place, const PackageTree& tree, std::string_view version);

}  // namespace zyl::updates
