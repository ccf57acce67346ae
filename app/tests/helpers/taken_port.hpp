#pragma once
// Holds a loopback TCP port in the listening state, so that a server of
// the program under test cannot bind it. A worker of an earlier test may
// still be exiting with the port (a sanitized exit takes seconds), so the
// port is tried for a while; nothing when someone keeps it all that time,
// which serves the same purpose. Connections of an earlier test that linger
// in TIME_WAIT on the port do not keep it from being taken (a listener on it
// still keeps every other server off).
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/unique_fd.hpp"

namespace zyl::app_test {

inline platform::UniqueFd takeLoopbackPort(std::uint16_t port,
                                           std::chrono::milliseconds patience = std::chrono::seconds(30)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int reuse = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(socket.get(), 1) == 0)
      return socket;
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace zyl::app_test
