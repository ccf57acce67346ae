#pragma once
// The neighbourhood of a network address: its IPv4 /24 or its IPv6 /64,
// what one household, or one machine that takes addresses of its own, holds
// at once. A limit meant for "one peer" counts neighbourhoods, so adding
// addresses from one's own network gains nothing. An IPv4 address mapped
// into IPv6 counts as IPv4. Pure functions; any thread.
#include <netinet/in.h>

#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::core {

struct ZYLNeighbourhood {
  int family = AF_INET;      // AF_INET or AF_INET6
  std::uint64_t prefix = 0;  // the top 24 bits (IPv4) or 64 bits (IPv6), right-aligned

  friend bool operator==(const ZYLNeighbourhood&, const ZYLNeighbourhood&) = default;
  // "192.168.1.0/24", "fd00:1:2:3::/64".
  std::string text() const;
};

// `address` in network byte order.
ZYLNeighbourhood neighbourhoodOf(in_addr address);
ZYLNeighbourhood neighbourhoodOf(const in6_addr& address);
// Of a numeric address as text, either family; none for anything else.
std::optional<ZYLNeighbourhood> neighbourhoodOf(std::string_view address);

struct ZYLNeighbourhoodHash {
  std::size_t operator()(const ZYLNeighbourhood& neighbourhood) const noexcept {
    return std::hash<std::uint64_t>{}(neighbourhood.prefix * 2 + (neighbourhood.family == AF_INET6 ? 1 : 0));
  }
};

}  // namespace zyl::core
