#pragma once
// Starts another copy of the running program (/proc/self/exe) with the
// given arguments: by argv, never through a shell, detached (it outlives
// this process), its standard streams on /dev/null and none of this
// process's descriptors, so it takes no lock or socket of ours along.
// Never waits for the child; callable from any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/domain_error.hpp"

namespace zyl::platform::launcher {

inline constexpr std::string_view kLauncherDomain = "ZYLLauncher";

// None when the copy was started; otherwise why not.
std::optional<DomainError> startOwnExecutable(const std::vector<std::string>& arguments);

// The same for any absolute path; what startOwnExecutable runs on.
std::optional<DomainError> startExecutable(const std::filesystem::path& executable,
                                           const std::vector<std::string>& arguments);

}  // namespace zyl::platform::launcher
