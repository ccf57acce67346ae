/*
 * Reduces an address to its family and leading bits, so that addresses of one network compare
 * equal. Text is parsed as IPv4 first, then IPv6, and both feed the binary overloads; text()
 * rebuilds the network address from the kept bits.
 */
#include "stream-core/protocol/address_neighbourhood.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace zyl::core {

ZYLNeighbourhood neighbourhoodOf(in_addr address) { return {AF_INET, ntohl(address.s_addr) >> 8}; }

ZYLNeighbourhood neighbourhoodOf(const in6_addr& address) {
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    in_addr v4{};
    // The last four bytes are already in network order, which the IPv4 overload expects.
    std::copy(address.s6_addr + 12, address.s6_addr + 16, reinterpret_cast<std::uint8_t*>(&v4.s_addr));
    return neighbourhoodOf(v4);
  }
  std::uint64_t prefix = 0;
  for (int i = 0; i < 8; ++i) prefix = (prefix << 8) | address.s6_addr[i];
  return {AF_INET6, prefix};
}

std::optional<ZYLNeighbourhood> neighbourhoodOf(std::string_view address) {
  // inet_pton reads a NUL-terminated text; longer ones are no address.
  std::array<char, INET6_ADDRSTRLEN> text{};
  // The strict bound leaves at least one zero at the end of the array as terminator.
  if (address.empty() || address.size() >= text.size()) return std::nullopt;
  address.copy(text.data(), address.size());
  in_addr v4{};
  if (::inet_pton(AF_INET, text.data(), &v4) == 1) return neighbourhoodOf(v4);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.data(), &v6) == 1) return neighbourhoodOf(v6);
  return std::nullopt;
}

std::string ZYLNeighbourhood::text() const {
  if (family == AF_INET) {
    // Shifting back puts 0 in the host byte: 0xC0A801 becomes 192.168.1.0.
    const in_addr network{htonl(static_cast<std::uint32_t>(prefix << 8))};
    std::array<char, INET_ADDRSTRLEN> written{};
    ::inet_ntop(AF_INET, &network, written.data(), written.size());
    return std::string(written.data()) + "/24";
  }
  in6_addr network{};
  for (int i = 0; i < 8; ++i) network.s6_addr[i] = static_cast<std::uint8_t>(prefix >> (56 - 8 * i));
  std::array<char, INET6_ADDRSTRLEN> written{};
  ::inet_ntop(AF_INET6, &network, written.data(), written.size());
  return std::string(written.data()) + "/64";
}

}  // namespace zyl::core
