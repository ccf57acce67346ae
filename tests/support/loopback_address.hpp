#pragma once
// The IPv4 loopback address at `port` (0: any port), as the socket calls take it.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace zyl::test {

inline sockaddr_in loopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace zyl::test
