// Linked into every test program: runs before any test's static objects.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/crypto_lifetime.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::test {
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

// Before any thread: every thread made later inherits the namespace.
[[gnu::constructor(101)]] void setUpTestProcess() {
  platform::keepCryptoStateUntilProcessEnd();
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
