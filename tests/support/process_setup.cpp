// Linked into every test program: runs before any test's static objects.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/crypto_lifetime.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::test {

// In tests/support/owned_spawn.cpp, when the program starts processes at all.
[[gnu::weak]] void prepareOwnedSpawns();

namespace {

bool privateNetwork = false;

// A new network namespace has its loopback down.
bool loopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP | IFF_RUNNING;
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

// A runtime folder of this process's own ($XDG_RUNTIME_DIR): with none set,
// Qt and others fall back to one folder every test process shares. Removed
// at exit by the process that made it, never by a forked child.
char runtimeFolder[] = "/tmp/zyl-test-runtime-XXXXXX";
pid_t runtimeFolderOwner = 0;

void removeRuntimeFolder() {
  if (::getpid() != runtimeFolderOwner) return;
  std::error_code ignored;
  std::filesystem::remove_all(runtimeFolder, ignored);
}

void useOwnRuntimeFolder() {
  if (::mkdtemp(runtimeFolder) == nullptr) {
    static const char kMessage[] = "test process: cannot make its runtime folder\n";
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(125);
  }
  runtimeFolderOwner = ::getpid();
  std::atexit(removeRuntimeFolder);
  ::setenv("XDG_RUNTIME_DIR", runtimeFolder, 1);
}

// Before any thread: every thread made later inherits the namespace.
[[gnu::constructor(101)]] void setUpTestProcess() {
  platform::keepCryptoStateUntilProcessEnd();
  // No session bus unless a test starts one of its own: with the variable
  // unset, a D-Bus client library autolaunches a bus on the test's X display
  // (dbus-launch), which outlives the test and keeps its display alive. Nor
  // the desktop's bus of whoever runs the tests.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  // Nor the machine's system bus: whether input reaches a test's display
  // must not depend on whether the person running the tests has locked
  // their screen. A test that needs logind starts its own bus.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "disabled:", 1);
  useOwnRuntimeFolder();
  if (prepareOwnedSpawns) prepareOwnedSpawns();
  // The test command made the network already (tests/support/private_*.sh).
  if (const char* made = std::getenv("ZYL_TEST_NETWORK_MADE"); made && std::strcmp(made, "1") == 0) {
    privateNetwork = true;
    return;
  }
  if (::unshare(CLONE_NEWNET) != 0) return;  // not root: tests that need one skip
  if (!loopbackUp()) {
    static const char kMessage[] = "test process: its own network has no loopback\n";
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(125);
  }
  privateNetwork = true;
}

}  // namespace

bool inPrivateNetwork() { return privateNetwork; }

}  // namespace zyl::test
