#include "platform/launcher/process_table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/unique_fd.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;

// An environment larger than this is not read to its end.
constexpr std::size_t kMaxEnvironment = 1024 * 1024;

fs::path procPath(pid_t pid, const char* entry) { return fs::path("/proc") / std::to_string(pid) / entry; }

std::optional<std::string> readSmallFile(const fs::path& path, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char chunk[4096];
  while (text.size() < limit) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

std::vector<pid_t> processesOfThisUser() {
  std::vector<pid_t> found;
  const uid_t me = ::getuid();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    pid_t pid = 0;
    const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size()) continue;
    struct stat info{};
    if (::stat(entry.path().c_str(), &info) == 0 && info.st_uid == me) found.push_back(pid);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::string> environmentValue(pid_t pid, std::string_view name) {
  const auto text = readSmallFile(procPath(pid, "environ"), kMaxEnvironment);
  if (!text) return std::nullopt;
  std::string_view rest(*text);
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const auto entry = rest.substr(0, end);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<fs::path> executableOf(pid_t pid) {
  std::error_code error;
  auto target = fs::read_symlink(procPath(pid, "exe"), error);
  if (error) return std::nullopt;
  return target;
}

std::optional<std::string> commandNameOf(pid_t pid) {
  auto text = readSmallFile(procPath(pid, "comm"), 64);
  if (!text) return std::nullopt;
  if (!text->empty() && text->back() == '\n') text->pop_back();
  return text;
}

}  // namespace zyl::platform
