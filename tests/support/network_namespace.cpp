/*
 * Runs the `ip` program to make, join and delete named network namespaces, and uses `setns` to
 * move a thread into one. Commands reach a namespace through a child process, while
 * EnteredNetworkNamespace switches the calling thread itself by the name's entry in /run/netns.
 */
#include "tests/support/network_namespace.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/child_process.hpp"

namespace zyl::test {
namespace {
// Shared by namespace names and links: after namespaces 0 and 1, the first link is number 2.
std::atomic<int> counter{0};

// Uses the first path that is executable; -1 when there is none, which callers take as a failed
// command.
int ip(const std::vector<std::string>& arguments) {
  for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (::access(candidate, X_OK) == 0) return runToEnd(candidate, arguments).first;
  }
  return -1;
}
}  // namespace

bool NetworkNamespace::available() {
  if (::geteuid() != 0) return false;
  try {
    // Root alone does not prove that it works, so one is really made, and deleted again on return.
    NetworkNamespace trial;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

NetworkNamespace::NetworkNamespace()
    : name_("zyl-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1))) {
  if (ip({"netns", "add", name_}) != 0) {
    // The name holds this process's id: one already there was left behind
    // by a killed process that had the same id.
    ip({"netns", "delete", name_});
    if (ip({"netns", "add", name_}) != 0) throw std::runtime_error("cannot create network namespace " + name_);
  }
  ip({"netns", "exec", name_, "ip", "link", "set", "lo", "up"});
}

NetworkNamespace::~NetworkNamespace() { ip({"netns", "delete", name_}); }

void NetworkNamespace::link(const NetworkNamespace& other, const std::string& address,
                            const std::string& otherAddress) const {
  // Interface names hold 15 characters: the ends are named by a number of
  // this process's own, unique while the namespaces live.
  const std::string number = std::to_string(counter.fetch_add(1));
  // Three characters besides the number: the ten digits of the largest int make 13, within the
  // limit.
  const std::string own = "zv" + number + "a";
  const std::string far = "zv" + number + "b";
  const auto run = [](const NetworkNamespace& where, const std::vector<std::string>& command) {
    if (where.exec(command) != 0) {
      std::string line;
      for (const auto& word : command) line += " " + word;
      throw std::runtime_error("in " + where.name() + ":" + line + " failed");
    }
  };
  // The far end is created directly in `other`, so each later step addresses an end where it
  // lives.
  run(*this, {"ip", "link", "add", own, "type", "veth", "peer", "name", far, "netns", other.name()});
  run(*this, {"ip", "addr", "add", address, "brd", "+", "dev", own});
  run(other, {"ip", "addr", "add", otherAddress, "brd", "+", "dev", far});
  run(*this, {"ip", "link", "set", own, "up"});
  run(other, {"ip", "link", "set", far, "up"});
  // Comes after both ends are up, since the kernel refuses a route over a device that is down.
  run(*this, {"ip", "route", "add", "default", "dev", own});
  run(other, {"ip", "route", "add", "default", "dev", far});
}

// Opens thread-self, as /proc/self would name the main thread's namespace.
EnteredNetworkNamespace::EnteredNetworkNamespace(const NetworkNamespace& where)
    : previous_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
  const int target = ::open(("/run/netns/" + where.name()).c_str(), O_RDONLY | O_CLOEXEC);
  const bool entered = previous_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
  // Saved before `close` can overwrite it.
  const int error = errno;
  if (target >= 0) ::close(target);
  if (!entered) {
    // The destructor does not run when a constructor throws.
    if (previous_ >= 0) ::close(previous_);
    throw std::runtime_error("cannot enter network namespace " + where.name() + ": " + std::strerror(error));
  }
}

// Must run on the thread that made the object, because `setns` moves the calling thread.
EnteredNetworkNamespace::~EnteredNetworkNamespace() {
  ::setns(previous_, CLONE_NEWNET);
  ::close(previous_);
}

int NetworkNamespace::exec(const std::vector<std::string>& command) const {
  std::vector<std::string> arguments{"netns", "exec", name_};
  arguments.insert(arguments.end(), command.begin(), command.end());
  return ip(arguments);
}

}  // namespace zyl::test
