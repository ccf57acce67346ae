#include "update-helper/install/administrator_run.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/code_signature.hpp"
#include "platform/unique_fd.hpp"
#include "update-helper/cache_files.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/install/installation.hpp"
#include "update-helper/install/root_copies.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/native.hpp"
#include "update-helper/numbers.hpp"
#include "update-helper/package.hpp"
#include "update-helper/settings.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

constexpr int kRefused = 1;
constexpr int kInstalled = 0;

// The user pkexec ran us for; nothing when it names none.
std::optional<uid_t> requestingUser(const char* word) {
  if (word == nullptr) return std::nullopt;
  try {
    const auto value = number(word);
    if (value >= static_cast<std::uint64_t>(static_cast<uid_t>(-1))) return std::nullopt;
    return static_cast<uid_t>(value);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// The tools root runs see nothing of the caller's environment.
void clearEnvironment() {
  ::clearenv();
  ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  ::setenv("LC_ALL", "C", 1);
  ::umask(022);
}

// The cache folder, checked for its owner; answers the folder's
// descriptor and that owner's home.
platform::UniqueFd openOwnedCache(std::optional<uid_t> requester, const std::optional<std::string>& testHome,
                                  std::filesystem::path& home) {
  platform::UniqueFd cache(::open(settings().cache.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat attributes {};
  if (!cache || ::fstat(cache.get(), &attributes) != 0 || !S_ISDIR(attributes.st_mode) || attributes.st_uid == 0 ||
      !requester || attributes.st_uid != *requester)
    throw Failure("cache_owner");
  const passwd* account = ::getpwuid(attributes.st_uid);
  if (account == nullptr || account->pw_dir == nullptr) throw Failure("cache_owner");
  home = testHome ? std::filesystem::path(*testHome) : std::filesystem::path(account->pw_dir);
  return cache;
}

void checkCacheLocation(const std::filesystem::path& home) {
  const auto expected = (home / ".cache/com.zyl.stream/updates" /
                         (settings().platform + "-" + settings().architecture)).lexically_normal();
  std::error_code error;
  const auto resolved = std::filesystem::canonical(settings().cache, error);
  if (settings().cache.lexically_normal() != expected || error || resolved != expected) throw Failure("cache_path");
}

}  // namespace

int applyAsAdministrator(const std::vector<std::string>& words) {
  // A real user other than root is a helper made setuid, or started so by
  // someone who is not root: never root's run.
  if (::getuid() != 0 || ::geteuid() != 0 || words.size() != 8) return kRefused;
  // Read before the environment goes.
  const auto requester = requestingUser(std::getenv("PKEXEC_UID"));
  freezeTestHooks();
  const auto testHome = testAccountHome();
  clearEnvironment();

  std::filesystem::path home;
  const auto cache = openOwnedCache(requester, testHome, home);
  checkCacheLocation(home);

  RootCopies::recoverLeftovers();
  RootCopies inputs;
  inputs.take(cache.get(), "ready.tsv", kKeyValueLimit, "cache_read", "metadata_size");
  const auto user = settings();
  configure({inputs.path(), user.platform, user.architecture, user.installed});
  const auto found = metadata(inputs.path() / "ready.tsv");
  inputs.take(cache.get(), package().filename(), found.bytes, "checksum", "checksum");
  inputs.take(cache.get(), packageSignature().filename(), platform::kSignatureMaximum, "signature", "signature");
  // Word 7 is the user's: root installs into the tree of its own executable.
  apply({}, true);
  return kInstalled;
}

}  // namespace zyl::updates
