/*
 * Turns dotted IPv4 text and a port into a socket address, without any name lookup.
 */
#include "stream-core/receiver/apple_host_session.hpp"

#include <arpa/inet.h>

#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

sockaddr_in ZYLAppleHostSession::destination(const std::string& address, std::uint16_t port) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  // inet_pton returns 0 for host names and IPv6 text.
  if (::inet_pton(AF_INET, address.c_str(), &destination.sin_addr) != 1) throw ZYLProtocolError::invalidCapability();
  return destination;
}

}  // namespace zyl::core
