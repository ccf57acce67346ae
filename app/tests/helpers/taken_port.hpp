#pragma once
// Holds a loopback TCP port in the listening state, so that a server of
// the program under test cannot bind it. Nothing when the port is already
// taken by someone else, which serves the same purpose. Connections of an
// earlier test that linger in TIME_WAIT on the port do not keep it from
// being taken (a listener on it still keeps every other server off).
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "platform/unique_fd.hpp"

namespace zyl::app_test {

inline platform::UniqueFd takeLoopbackPort(std::uint16_t port) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int reuse = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), 1) != 0)
    return {};
  return socket;
}

}  // namespace zyl::app_test
