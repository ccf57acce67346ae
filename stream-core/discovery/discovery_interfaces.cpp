/*
 * Reads the system's interface list and reduces it to the IPv4 addresses discovery needs. Each
 * getifaddrs entry is copied into a plain value, interfaceAddresses filters what its provider
 * returns, and broadcastTargets turns the result into destinations. Addresses stay in network byte
 * order throughout; only stringAddress converts one, to text.
 */
#include "stream-core/discovery/discovery_interfaces.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace zyl::core {
namespace {

struct FreeInterfaceList {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

std::optional<std::uint32_t> ipv4Of(const sockaddr* address) {
  // The family must be checked before the cast, since only an AF_INET address has the sockaddr_in
  // layout.
  if (address == nullptr || address->sa_family != AF_INET) return std::nullopt;
  return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

// The name the platform's own primary interface carries; Linux has none by
// that name unless an administrator renames one, and then it wins.
constexpr const char* kPreferredInterface = "en0";

}  // namespace

std::optional<std::vector<ZYLInterfaceEntry>> systemInterfaceList() {
  ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) != 0) return std::nullopt;
  // Owns the list from here on, so it is freed even if growing the vector throws.
  const std::unique_ptr<ifaddrs, FreeInterfaceList> list(raw);
  std::vector<ZYLInterfaceEntry> entries;
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    ZYLInterfaceEntry copy;
    copy.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
    copy.flags = entry->ifa_flags;
    copy.family = entry->ifa_addr != nullptr ? entry->ifa_addr->sa_family : 0;
    // Zero here means no IPv4 address; readers must check the family first.
    copy.address = ipv4Of(entry->ifa_addr).value_or(0);
    // ifa_broadaddr shares its storage with the point-to-point peer address.
    if (entry->ifa_flags & IFF_BROADCAST) copy.broadcast = ipv4Of(entry->ifa_broadaddr);
    entries.push_back(std::move(copy));
  }
  return entries;
}

ZYLInterfaceAddresses interfaceAddresses(const ZYLInterfaceListProvider& provider) {
  ZYLInterfaceAddresses result;
  // Calling an empty std::function would throw, so an empty provider counts as a list that cannot
  // be read.
  const auto entries = provider ? provider() : std::nullopt;
  if (!entries) return result;
  for (const ZYLInterfaceEntry& entry : *entries) {
    if (entry.family != AF_INET || !(entry.flags & IFF_UP) || (entry.flags & IFF_LOOPBACK)) continue;
    result.locals.insert(entry.address);
    // When the preferred interface has several IPv4 addresses, the last one listed wins; all of
    // them stay in locals.
    if (entry.name == kPreferredInterface) result.preferred = entry.address;
    if ((entry.flags & IFF_BROADCAST) && entry.broadcast) result.broadcasts.insert(*entry.broadcast);
  }
  return result;
}

std::vector<std::uint32_t> broadcastTargets(const ZYLInterfaceAddresses& addresses) {
  // The set drops duplicates: two interfaces sharing a broadcast address give one target.
  std::set<std::uint32_t> targets = addresses.broadcasts;
  targets.insert(INADDR_BROADCAST);  // all ones: the same in either byte order
  return {targets.begin(), targets.end()};
}

std::optional<std::string> stringAddress(std::uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  const in_addr value{address};
  if (::inet_ntop(AF_INET, &value, text, sizeof text) == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace zyl::core
