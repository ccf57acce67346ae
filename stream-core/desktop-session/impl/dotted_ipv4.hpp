#pragma once
// Whether an address is written as dotted IPv4.
#include <arpa/inet.h>

#include <string>

namespace zyl::core::impl {

inline bool isDottedIPv4(const std::string& address) {
  in_addr parsed{};
  return ::inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

}  // namespace zyl::core::impl
