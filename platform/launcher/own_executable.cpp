#include "platform/launcher/own_executable.hpp"

#include <system_error>

#include "platform/child_process.hpp"

namespace zyl::platform::launcher {

std::optional<DomainError> startOwnExecutable(const std::vector<std::string>& arguments) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return DomainError{std::string(kLauncherDomain), error.value(), "Cannot find the running program: " + error.message()};
  }
  return startExecutable(self, arguments);
}

std::optional<DomainError> startExecutable(const std::filesystem::path& executable,
                                           const std::vector<std::string>& arguments) {
  try {
    ChildProcess::launchDetached(executable, arguments);
    return std::nullopt;
  } catch (const std::system_error& error) {
    return DomainError{std::string(kLauncherDomain), error.code().value(),
                       "Cannot start " + executable.filename().string() + ": " + error.code().message()};
  }
}

}  // namespace zyl::platform::launcher
