#pragma once
// A loopback port free now whose port below serves as a control port (the
// host services listen one above the port they announce).
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>

#include "platform/unique_fd.hpp"
#include "tests/support/loopback_address.hpp"

namespace zyl::ui::test {

inline std::uint16_t freeControlPort() {
  for (;;) {
    const platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = zyl::test::loopbackAddress(0);
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("bind");
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length);
    if (ntohs(local.sin_port) > 1) return static_cast<std::uint16_t>(ntohs(local.sin_port) - 1);
  }
}

}  // namespace zyl::ui::test
