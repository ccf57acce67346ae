/*
 * Pins how textual addresses are grouped into networks, and that groups compare and hash by their
 * prefix and family.
 */
#include "stream-core/protocol/address_neighbourhood.hpp"

#include <gtest/gtest.h>

namespace zyl::core {
namespace {

TEST(AddressNeighbourhood, AnIPv4AddressBelongsToItsSlash24AndAnIPv6OneToItsSlash64) {
  struct Case {
    const char* address;
    const char* neighbourhood;  // "" for no address
  };
  // The rows vary the bits on both sides of the prefix: the last IPv4 octet is dropped and the
  // third kept, and the fourth IPv6 group is the last one that counts. Names, short addresses and
  // text with a prefix length give no result.
  const Case cases[] = {
      {"192.168.1.77", "192.168.1.0/24"},
      {"192.168.1.0", "192.168.1.0/24"},
      {"192.168.2.77", "192.168.2.0/24"},
      {"::ffff:192.168.1.9", "192.168.1.0/24"},  // mapped into IPv6: still IPv4
      {"fd77::2", "fd77::/64"},
      {"fd77:0:0:0:ffff:1:2:3", "fd77::/64"},
      {"fd77:0:0:1::2", "fd77:0:0:1::/64"},
      {"::1", "::/64"},
      {"", ""},
      {"host.example", ""},
      {"192.168.1", ""},
      {"192.168.1.1/24", ""},
  };
  for (const auto& row : cases) {
    const auto found = neighbourhoodOf(std::string_view(row.address));
    EXPECT_EQ(found ? found->text() : "", row.neighbourhood) << row.address;
  }
}

TEST(AddressNeighbourhood, AddressesOfOneNeighbourhoodCompareAndHashAlikeAndTheFamiliesNever) {
  const auto a = *neighbourhoodOf(std::string_view("10.1.2.3"));
  const auto b = *neighbourhoodOf(std::string_view("10.1.2.200"));
  const auto c = *neighbourhoodOf(std::string_view("10.1.3.3"));
  EXPECT_EQ(a, b);
  // Equal values must hash alike, or a hashed container would miss an entry it holds.
  EXPECT_EQ(ZYLNeighbourhoodHash{}(a), ZYLNeighbourhoodHash{}(b));
  EXPECT_NE(a, c);
  // The same bits in the other family are another neighbourhood.
  EXPECT_NE(a, (ZYLNeighbourhood{AF_INET6, a.prefix}));
}

}  // namespace
}  // namespace zyl::core
