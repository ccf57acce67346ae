#pragma once
// Where a reply must go so that every player on the local network hears it.
// Reads the interface list on each call; any thread.
#include <netinet/in.h>

#include <vector>

namespace zyl::host {

// The IPv4 broadcast addresses of the interfaces that are up, broadcast
// capable and not loopback, in the order the system lists them and without
// repeats, always followed by 255.255.255.255 (which stands alone when the
// list cannot be read).
std::vector<in_addr> lanBroadcastAddresses();

}  // namespace zyl::host
