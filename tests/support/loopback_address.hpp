#pragma once
// The IPv4 loopback address at `port` (0: any port), as the socket calls
// take it, and plain connections to it from other loopback addresses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/unique_fd.hpp"

namespace zyl::test {

inline sockaddr_in loopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A TCP connection to 127.0.0.1:`port` from `source` (any of 127.0.0.0/8),
// as a peer of another address on the machine would make it.
inline platform::UniqueFd dialLoopbackFrom(const std::string& source, std::uint16_t port) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  const auto remote = loopbackAddress(port);
  if (!socket || ::inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1 ||
      ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0)
    throw std::runtime_error("cannot connect from " + source);
  return socket;
}

}  // namespace zyl::test
