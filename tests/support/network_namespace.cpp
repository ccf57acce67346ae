#include "tests/support/network_namespace.hpp"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "tests/support/child_process.hpp"

namespace zyl::test {
namespace {
std::atomic<int> counter{0};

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

int NetworkNamespace::exec(const std::vector<std::string>& command) const {
  std::vector<std::string> arguments{"netns", "exec", name_};
  arguments.insert(arguments.end(), command.begin(), command.end());
  return ip(arguments);
}

}  // namespace zyl::test
