#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/launcher/application_workspace.hpp"
#include "platform/launcher/process_handle.hpp"
#include "platform/launcher/process_table.hpp"

extern char** environ;

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using UniqueAppInfo = std::unique_ptr<GDesktopAppInfo, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using UniqueGError = std::unique_ptr<GError, GErrorFree>;

constexpr const char* kWorkspaceDomain = "ZYLApplicationWorkspace";

bool isDesktopEntry(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".desktop";
}

DomainError errorOf(const GError* error) {
  return {g_quark_to_string(error->domain), error->code, error->message};
}

fs::path canonicalOrSame(const fs::path& path) {
  std::error_code error;
  auto canonical = fs::weakly_canonical(path, error);
  return error ? path : canonical;
}

// The file of a desktop-file id, or of an absolute entry path.
std::optional<fs::path> desktopEntryFile(const std::string& identifier) {
  if (!identifier.empty() && identifier.front() == '/') return canonicalOrSame(identifier);
  UniqueAppInfo info(g_desktop_app_info_new(identifier.c_str()));
  if (!info) return std::nullopt;
  const char* file = g_desktop_app_info_get_filename(info.get());
  if (!file) return std::nullopt;
  return canonicalOrSame(file);
}

void collectPid(GDesktopAppInfo*, GPid pid, gpointer pids) { static_cast<std::vector<pid_t>*>(pids)->push_back(pid); }

void openDesktopEntry(const fs::path& entry, const OpenCompletion& completion) {
  UniqueAppInfo info(g_desktop_app_info_new_from_filename(entry.c_str()));
  if (!info) {
    completion(nullptr, DomainError{kWorkspaceDomain, EINVAL, "Cannot read the desktop entry " + entry.filename().string()});
    return;
  }
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  std::vector<pid_t> pids;
  GError* raw = nullptr;
  const gboolean launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
      info.get(), nullptr, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, collectPid, &pids, null.get(), null.get(),
      null.get(), &raw);
  UniqueGError error(raw);
  if (!launched) {
    completion(nullptr, error ? errorOf(error.get()) : DomainError{kWorkspaceDomain, 0, "Cannot open " + entry.filename().string()});
    return;
  }
  // A D-Bus activated entry reports no process.
  completion(pids.empty() ? nullptr : ProcessHandle::open(pids.front()), std::nullopt);
}

void openExecutable(const fs::path& executable, const OpenCompletion& completion) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  std::string program = executable.string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int result = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    completion(nullptr, DomainError{kWorkspaceDomain, result,
                                    "Cannot start " + executable.filename().string() + ": " + std::strerror(result)});
    return;
  }
  // Our own child: its number stays reserved until it is reaped.
  completion(ProcessHandle::open(pid), std::nullopt);
}

}  // namespace

bool isApplicationPath(const fs::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return isDesktopEntry(path) || (info.st_mode & 0111) != 0;
}

std::optional<std::string> applicationIdentifier(const fs::path& path) {
  if (!isApplicationPath(path)) return std::nullopt;
  const auto canonical = canonicalOrSame(path);
  if (!isDesktopEntry(path)) return canonical.string();
  UniqueAppInfo info(g_desktop_app_info_new_from_filename(path.c_str()));
  if (!info) return std::nullopt;
  // The id only when it leads back to this very file.
  if (const char* id = g_app_info_get_id(G_APP_INFO(info.get())); id && *id) {
    if (desktopEntryFile(id) == canonical) return std::string(id);
  }
  return canonical.string();
}

void SystemMacApplicationWorkspace::openApplication(const fs::path& application, OpenCompletion completion) {
  if (isDesktopEntry(application)) openDesktopEntry(application, completion);
  else openExecutable(application, completion);
}

void SystemMacApplicationWorkspace::openURL(const std::string& url, OpenCompletion completion) {
  GError* raw = nullptr;
  const gboolean opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw);
  UniqueGError error(raw);
  if (opened) completion(nullptr, std::nullopt);
  else completion(nullptr, error ? errorOf(error.get()) : DomainError{kWorkspaceDomain, 0, "Cannot open " + url});
}

ApplicationHandle SystemMacApplicationWorkspace::runningApplication(const std::string& identifier) {
  if (identifier.empty()) return nullptr;
  const bool desktop = identifier.front() != '/' || isDesktopEntry(identifier);
  std::optional<fs::path> entry;
  if (desktop && !(entry = desktopEntryFile(identifier))) return nullptr;
  const pid_t self = ::getpid();
  for (const pid_t pid : processesOfThisUser()) {
    if (pid == self) continue;
    bool matches = false;
    if (desktop) {
      const auto launched = environmentValue(pid, "GIO_LAUNCHED_DESKTOP_FILE");
      matches = launched && canonicalOrSame(*launched) == *entry;
    } else {
      const auto executable = executableOf(pid);
      matches = executable && *executable == fs::path(identifier);
    }
    if (matches) {
      if (auto handle = ProcessHandle::open(pid)) return handle;
    }
  }
  return nullptr;
}

std::optional<fs::path> steamClientLocation() {
  std::string searchPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  searchPath += ":/usr/games";
  std::string_view rest(searchPath);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const auto candidate = fs::path(folder) / "steam";
      if (isApplicationPath(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  for (const char* folder : {".steam/steam", ".local/share/Steam"}) {
    std::error_code error;
    const auto candidate = fs::path(home) / folder;
    if (fs::is_directory(candidate, error)) return candidate;
  }
  return std::nullopt;
}

bool steamClientRunning() {
  const auto processes = processesOfThisUser();
  return std::any_of(processes.begin(), processes.end(), [](pid_t pid) { return commandNameOf(pid) == "steam"; });
}

}  // namespace zyl::platform
