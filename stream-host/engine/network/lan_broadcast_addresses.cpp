#include "stream-host/engine/network/lan_broadcast_addresses.hpp"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <memory>

namespace zyl::host {
namespace {

struct InterfaceListFree {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

void addOnce(std::vector<in_addr>& addresses, in_addr address) {
  const bool known = std::any_of(addresses.begin(), addresses.end(),
                                 [&](const in_addr& other) { return other.s_addr == address.s_addr; });
  if (!known) addresses.push_back(address);
}

}  // namespace

std::vector<in_addr> lanBroadcastAddresses() {
  std::vector<in_addr> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    const std::unique_ptr<ifaddrs, InterfaceListFree> owned(list);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
      const auto flags = entry->ifa_flags;
      if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) continue;
      if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
      const sockaddr* broadcast = entry->ifa_broadaddr;
      if (!broadcast || broadcast->sa_family != AF_INET) continue;
      addOnce(addresses, reinterpret_cast<const sockaddr_in*>(broadcast)->sin_addr);
    }
  }
  in_addr limited{};
  limited.s_addr = INADDR_BROADCAST;
  addOnce(addresses, limited);
  return addresses;
}

}  // namespace zyl::host
