#pragma once
// The address of a connected socket's peer as servers report it.
#include <string>

namespace zyl::host {

// Dotted IPv4 (also for a v4-mapped IPv6 peer), the IPv6 text otherwise,
// empty when the socket cannot say.
std::string peerHost(int socket);

}  // namespace zyl::host
