#pragma once
// A device the host found to stream to.
#include <cstdint>
#include <string>

namespace zyl::host {

struct ZYLHostDestination {
  std::string id;
  std::string name;
  std::string address;
  std::uint16_t port = 0;
  bool localAccess = false;  // reached through local access rather than the receiver interface
  friend bool operator==(const ZYLHostDestination&, const ZYLHostDestination&) = default;
};

}  // namespace zyl::host
