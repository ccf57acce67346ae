#pragma once
// One socket of a running stream, shared by the receiver and the loop that
// reads it. The descriptor closes only when both have let go, so a number
// still in a loop's hands is never reused by a newer stream; a stop calls
// shutdown(), which wakes a reader blocked on it.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>

#include "platform/unique_fd.hpp"

namespace zyl::core {

class ZYLReceiverSocket {
 public:
  explicit ZYLReceiverSocket(platform::UniqueFd fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.get(); }
  void shutdown() const { ::shutdown(fd_.get(), SHUT_RDWR); }

 private:
  platform::UniqueFd fd_;
};

using ZYLSharedSocket = std::shared_ptr<const ZYLReceiverSocket>;

// Whether a datagram's source is the IPv4 `address` (network byte order).
inline bool isFromIPv4(const sockaddr_storage& source, socklen_t length, std::uint32_t address) {
  return source.ss_family == AF_INET && length >= sizeof(sockaddr_in) &&
         reinterpret_cast<const sockaddr_in&>(source).sin_addr.s_addr == address;
}

inline ZYLSharedSocket makeSharedSocket(platform::UniqueFd fd) {
  return std::make_shared<const ZYLReceiverSocket>(std::move(fd));
}

}  // namespace zyl::core
