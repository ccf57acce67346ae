#pragma once
// The device's IPv4 interfaces as discovery sees them: its own addresses,
// the broadcast address of each broadcast-capable interface, and the
// address of the preferred interface. The interface list comes from a
// provider so the rules can be exercised without touching the network.
// Plain values and functions; callable from any thread (the system list is
// read in the calling thread's network namespace).
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zyl::core {

// One entry of the interface list (one address of one interface).
struct ZYLInterfaceEntry {
  std::string name;
  unsigned int flags = 0;  // IFF_* flags
  int family = 0;  // AF_* of the address; 0 when the entry has none
  std::uint32_t address = 0;  // IPv4, network byte order; meaningful for AF_INET only
  std::optional<std::uint32_t> broadcast;  // IPv4, network byte order, when the entry carries one
};

// The interface list, or nothing when it cannot be read.
using ZYLInterfaceListProvider = std::function<std::optional<std::vector<ZYLInterfaceEntry>>()>;

// The system's list (getifaddrs).
std::optional<std::vector<ZYLInterfaceEntry>> systemInterfaceList();

struct ZYLInterfaceAddresses {
  std::set<std::uint32_t> locals;  // addresses of interfaces that are up and not loopback
  std::set<std::uint32_t> broadcasts;  // broadcast addresses of those with IFF_BROADCAST
  std::optional<std::uint32_t> preferred;  // the address of "en0", when there is one

  friend bool operator==(const ZYLInterfaceAddresses&, const ZYLInterfaceAddresses&) = default;
};

// A list that cannot be read, or an empty one, gives empty sets.
ZYLInterfaceAddresses interfaceAddresses(const ZYLInterfaceListProvider& provider = systemInterfaceList);

// Where a scan broadcasts: the limited broadcast address 255.255.255.255
// and every interface broadcast address, each once.
std::vector<std::uint32_t> broadcastTargets(const ZYLInterfaceAddresses& addresses);

// Dotted-decimal text of an IPv4 address in network byte order.
std::optional<std::string> stringAddress(std::uint32_t address);

}  // namespace zyl::core
