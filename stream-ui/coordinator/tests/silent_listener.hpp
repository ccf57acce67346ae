#pragma once
// A loopback TCP listener whose connections the kernel takes and nobody
// answers: a TLS handshake there never completes.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>

#include "platform/unique_fd.hpp"
#include "tests/support/loopback_address.hpp"

namespace zyl::ui::test {

class SilentListener {
 public:
  SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const auto address = zyl::test::loopbackAddress(0);
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_.get(), 4) != 0)
      throw std::runtime_error("listen");
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
  }
  // Takes the first connection once one waits; false until then.
  bool accepted() {
    if (accepted_) return true;
    pollfd waiting{fd_.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 0) != 1) return false;
    accepted_ = platform::UniqueFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return static_cast<bool>(accepted_);
  }
  // Whether the accepted connection's peer closed it within `seconds`; what
  // it sent (its hello) is read and dropped.
  bool closedByPeer(int seconds) {
    for (;;) {
      pollfd reading{accepted_.get(), POLLIN, 0};
      if (::poll(&reading, 1, seconds * 1000) != 1) return false;
      char bytes[512];
      if (::recv(accepted_.get(), bytes, sizeof bytes, 0) <= 0) return true;
    }
  }
  std::uint16_t port = 0;

 private:
  platform::UniqueFd fd_;
  platform::UniqueFd accepted_;
};

}  // namespace zyl::ui::test
