/*
 * Builds a socket address from text; inet_pton resolves no names and returns 1 only for dotted
 * IPv4, so a host name ends in the throw.
 */
#include "stream-core/receiver/impl/host_media_address.hpp"

#include <arpa/inet.h>

#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

sockaddr_in hostMediaAddress(const std::string& address, std::uint16_t port) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &destination.sin_addr) != 1) throw ZYLProtocolError::invalidCapability();
  return destination;
}

}  // namespace zyl::core
