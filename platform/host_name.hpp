#pragma once
// The name the user gave this machine, for labels other devices show.
#include <filesystem>
#include <string>

namespace zyl::platform {

// PRETTY_HOSTNAME of `machineInfo` (systemd's machine-info file, shell-style
// assignments, quotes removed) when set and not blank, else gethostname();
// empty when neither gives a name.
std::string localizedHostName(const std::filesystem::path& machineInfo = "/etc/machine-info");

}  // namespace zyl::platform
