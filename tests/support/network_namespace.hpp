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
  // Joins this namespace to `other` by a veth pair: this end at `address`,
  // the other end at `otherAddress` (both "A.B.C.D/N", with their broadcast
  // addresses), both up, and in each a default route over the link so the
  // limited broadcast has a way out. Throws when a step fails.
  void link(const NetworkNamespace& other, const std::string& address, const std::string& otherAddress) const;

 private:
  std::string name_;
};

// The calling thread inside `where` while the object lives (sockets it
// makes and processes it starts meanwhile belong there), then back where it
// was. Other threads stay where they are.
class EnteredNetworkNamespace {
 public:
  explicit EnteredNetworkNamespace(const NetworkNamespace& where);
  ~EnteredNetworkNamespace();
  EnteredNetworkNamespace(const EnteredNetworkNamespace&) = delete;
  EnteredNetworkNamespace& operator=(const EnteredNetworkNamespace&) = delete;

 private:
  int previous_;
};

}  // namespace zyl::test
