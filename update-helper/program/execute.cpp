#include "update-helper/program/execute.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>

#include "platform/private_folder.hpp"
#include "update-helper/cache_lock.hpp"
#include "update-helper/commands.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/install/administrator_run.hpp"
#include "update-helper/install/installation.hpp"
#include "update-helper/native.hpp"
#include "update-helper/numbers.hpp"
#include "update-helper/settings.hpp"
#include "update-helper/state.hpp"

namespace zyl::updates {
namespace {

struct Command {
  std::string_view name;
  std::size_t words;
  void (*run)(const std::vector<std::string>& words);
};

constexpr Command kCommands[] = {
    {"check", 6, [](const std::vector<std::string>&) { check(); }},
    {"download", 6, [](const std::vector<std::string>&) { download(); }},
    {"apply", 8, applyCommand},
};

constexpr struct {
  std::string_view platform;
  std::string_view architecture;
} kPairs[] = {{"windows", "x64"}, {"macos", "arm64"}, {"linux", "amd64"}};

// This build's own pair; the feed format knows the other two.
constexpr std::string_view kPlatform = "linux";
constexpr std::string_view kArchitecture = "amd64";

bool isLink(const std::filesystem::path& path) {
  struct stat attributes {};
  return ::lstat(path.c_str(), &attributes) == 0 && S_ISLNK(attributes.st_mode);
}

void checkCachePath() {
  const auto& cache = settings().cache;
  // A trailing slash leaves an empty last component, which matches nothing.
  if (!cache.has_root_directory() || isLink(cache) ||
      cache.filename() != settings().platform + "-" + settings().architecture ||
      cache.parent_path().filename() != "updates")
    throw Failure("cache_path");
}

void checkPlatform() {
  const auto& platform = settings().platform;
  const auto& architecture = settings().architecture;
  const bool accepted = std::ranges::any_of(
      kPairs, [&](const auto& pair) { return pair.platform == platform && pair.architecture == architecture; });
  if (!accepted || platform != kPlatform || architecture != kArchitecture) throw Failure("metadata_platform");
}

// The folder with its parents, closed to others, each folder on the way
// this user's or root's and closed to others' writes: one that another
// user could change could lead the cache, and what the helper installs
// from it, elsewhere.
void prepareCache() {
  if (::geteuid() == 0) throw Failure("authorization");
  if (!platform::openPrivateFolder(settings().cache, {.create = true})) throw Failure("cache_permissions");
  markCacheReady();
}

// Control bytes in a file system's message (a path may hold any) would
// make the record unreadable.
std::string recordable(std::string_view message) {
  std::string text(message);
  std::ranges::replace_if(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F; },
                          '?');
  return text;
}

}  // namespace

int execute(const std::vector<std::string>& words) {
  if (words.size() != 6 && words.size() != 8) return kUsage;
  configure({native::path(words[5]), words[2], words[3], words[4]});
  (void)version(settings().installed);
  checkCachePath();
  checkPlatform();
  // Root's run for the administrator prompt: no cache of its own, no lock.
  if (words[1] == "apply-admin") return applyAsAdministrator(words);
  prepareCache();
  const Lock lock(settings().cache / "process.lock");

  const auto command = std::ranges::find_if(
      kCommands, [&](const Command& known) { return known.name == words[1] && known.words == words.size(); });
  if (command == std::end(kCommands)) return kUsage;
  command->run(words);
  return kSucceeded;
}

int failed(std::string_view message) noexcept {
  try {
    if (cacheReady()) state("error", recordable(message));
  } catch (...) {
    // The standard-error line below still tells.
  }
  for (auto rest : {message, std::string_view("\n")}) {
    while (!rest.empty()) {
      const auto count = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(count));
    }
  }
  return kFailed;
}

}  // namespace zyl::updates
