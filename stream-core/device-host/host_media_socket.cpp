#include "stream-core/device-host/host_media_socket.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "stream-core/protocol/apple_host_error.hpp"

namespace zyl::core {

ZYLHostMediaSocket::ZYLHostMediaSocket(platform::UniqueFd socket)
    : socket_(std::move(socket)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (socket_.get() < 0 || wake_.get() < 0) throw ZYLAppleHostError::receiverUnavailable();
}

void ZYLHostMediaSocket::wake() const {
  const std::uint64_t one = 1;
  // A full counter already wakes everyone; nothing else can fail here.
  (void)!::write(wake_.get(), &one, sizeof one);
}

}  // namespace zyl::core
