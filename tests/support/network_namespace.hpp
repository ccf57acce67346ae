#pragma once
// A network namespace of the test's own, with a unique name, deleted with
// everything in it when the object goes away. Needs root and iproute2; tests
// that use it check available() first and skip otherwise, and belong to a
// suite named *InNetns (CTest gives those more room and time).
#include <string>
#include <vector>

namespace zyl::test {

class NetworkNamespace {
 public:
  static bool available();

  NetworkNamespace();
  ~NetworkNamespace();
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  const std::string& name() const { return name_; }
  // Runs `ip netns exec <name> <command...>` and returns its exit status.
  int exec(const std::vector<std::string>& command) const;

 private:
  std::string name_;
};

}  // namespace zyl::test
