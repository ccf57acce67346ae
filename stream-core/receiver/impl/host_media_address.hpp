#pragma once
// What the stream start needs of a phone or tablet host: its media address,
// to which both UDP sockets are connected.
#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace zyl::core {

// An IPv4 address from dotted text and a port. Throws
// ZYLProtocolError::invalidCapability for anything but dotted IPv4.
sockaddr_in hostMediaAddress(const std::string& address, std::uint16_t port);

}  // namespace zyl::core
