// Without $HOME the private folders still lie in the user's own home, never
// in a shared folder where another user could have planted a link. Run in a
// child with a mount namespace of its own, so /tmp and the home it writes
// are fresh tmpfs mounts and nothing reaches the real ones.
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/keychain.hpp"
#include "platform/user_defaults.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;

enum Outcome : int {
  kFine = 0,
  kNoNamespace = 10,
  kKeychainFailed = 11,
  kDefaultsFailed = 12,
  kWroteUnderTmp = 13,
  kNotInHome = 14,
};

// In the child: everything the keychain and the defaults write with HOME unset.
int writeWithoutHome() {
  const passwd* entry = ::getpwuid(::geteuid());
  if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') return kNoNamespace;
  const fs::path home = entry->pw_dir;
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0 ||
      ::mount("tmpfs", home.c_str(), "tmpfs", 0, "mode=0700") != 0)
    return kNoNamespace;
  // Another user's link where a /tmp fallback would put the folders.
  std::error_code error;
  fs::create_directory("/tmp/planted", error);
  fs::create_directory_symlink("/tmp/planted", "/tmp/.local", error);
  fs::create_directory_symlink("/tmp/planted", "/tmp/.config", error);
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "ZYL_KEYCHAIN_DIR"}) ::unsetenv(name);

  Keychain keychain;
  if (keychain.setPassword("svc", "acct", Bytes{'v'}) != kKeychainSuccess) return kKeychainFailed;
  UserDefaults defaults("com.zyl.test");
  defaults.set("hostClientID", "mine");
  if (!defaults.synchronize()) return kDefaultsFailed;
  if (!fs::is_empty("/tmp/planted")) return kWroteUnderTmp;
  if (!fs::is_directory(home / ".local" / "share" / "zyl-stream" / "keychain") ||
      !fs::is_regular_file(home / ".config" / "zyl-stream" / "com.zyl.test.json"))
    return kNotInHome;
  return kFine;
}

TEST(PrivateHome, WithoutHomeNothingIsWrittenUnderTmp) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(writeWithoutHome());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), kFine);
}

}  // namespace
}  // namespace zyl::platform
