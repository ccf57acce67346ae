#pragma once
// What the stream start needs of a phone or tablet host's session: the
// host's media address, to which both UDP sockets are connected.
#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace zyl::core {

struct ZYLAppleHostSession {
  ZYLAppleHostSession() = delete;

  // An IPv4 address from dotted text and a port. Throws
  // ZYLProtocolError::invalidCapability for anything but dotted IPv4.
  static sockaddr_in destination(const std::string& address, std::uint16_t port);
};

}  // namespace zyl::core
