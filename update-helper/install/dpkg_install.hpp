#pragma once
// An installation that the system's package manager owns is updated
// through it, so its database stays true.
#include "update-helper/install/installation_target.hpp"
#include "update-helper/release.hpp"

namespace zyl::updates {

// True when dpkg reports the package "zyl-stream" as "install ok installed"
// and the place's tree is the package prefix below dpkg's root ("/", or
// the test's root in the test variant).
bool dpkgOwned(const InstallationPlace& place);

// Installs the verified package (package(), whose signature, control and
// members verify() has checked) with dpkg --install, as root. "signature"
// when dpkg fails or when the tree afterwards is not the release's.
void dpkgInstall(const InstallationPlace& place, const Release& release);

}  // namespace zyl::updates
