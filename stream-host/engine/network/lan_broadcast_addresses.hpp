#pragma once
// Where a reply must go so that every player on the local network hears it.
// Reads the interface list on each call; any thread.
#include <netinet/in.h>

#include <vector>

namespace zyl::host {

// The IPv4 broadcast addresses of the interfaces that are up, broadcast
// capable and not loopback, each once and in address order, so always
// ending with 255.255.255.255 (which stands alone when the list cannot be
// read): discovery's own broadcast targets.
std::vector<in_addr> lanBroadcastAddresses();

}  // namespace zyl::host
