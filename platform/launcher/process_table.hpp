#pragma once
// This user's processes as /proc shows them.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::platform {

// Processes of the current user, lowest number first.
std::vector<pid_t> processesOfThisUser();
// One variable of a process's environment (as it was started), or none.
std::optional<std::string> environmentValue(pid_t pid, std::string_view name);
// The file the process runs, or none.
std::optional<std::filesystem::path> executableOf(pid_t pid);
// The process's command name (at most 15 bytes), or none.
std::optional<std::string> commandNameOf(pid_t pid);

}  // namespace zyl::platform
