#pragma once
// An installation that the system's package manager owns is updated
// through it, so its database stays true.
#include <filesystem>

#include "update-helper/release.hpp"

namespace zyl::updates {

// True when dpkg reports the package "zyl-stream" as "install ok installed"
// and `target` is the package prefix below dpkg's root ("/", or the test's
// root in the test variant).
bool dpkgOwned(const std::filesystem::path& target);

// Installs the verified package (package()) with dpkg --install, as root.
// "signature" when its control archive holds a maintainer script (none may
// run as root unsigned), when dpkg fails or when the tree at `target`
// afterwards is not the release's; "package_mount" when the control
// archive cannot be read.
void dpkgInstall(const std::filesystem::path& target, const Release& release);

}  // namespace zyl::updates
