// The receiver's small socket utilities.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <memory>
#include <string>

#include "stream-core/receiver/stream_receiver.hpp"

namespace zyl::core {
namespace {

// Opens, queries and drives the blocking sockets of a stream start. A UniqueFd holds each new
// descriptor until it is returned, so a throw or a skipped address closes it. Time-outs set at
// creation limit the socket calls: 1 second for a UDP receive, 12 for a TCP connect, send or
// receive. When a TCP one runs out, the system call fails and sendAll or receiveExactly throws
// streamStopped.
bool setTimeout(int fd, int option, long seconds) {
  timeval timeout{};
  timeout.tv_sec = seconds;
  return ::setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout) == 0;
}

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

}  // namespace

platform::UniqueFd ZYLStreamReceiver::makeUDPSocket(int receiveBuffer) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!fd) throw ZYLStreamReceiverError::socketUnavailable();
  // A smaller buffer than asked only costs datagrams under load.
  (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // Without the time-out a loop could block forever on a silent host.
  if (!setTimeout(fd.get(), SO_RCVTIMEO, 1)) throw ZYLStreamReceiverError::socketUnavailable();
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  // Port 0 lets the kernel pick a free port; localPort reads back which one it was.
  any.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    throw ZYLStreamReceiverError::socketUnavailable();
  }
  return fd;
}

// Returns 0 for a null socket or a failed query. The port is stored in network order: the bytes
// 0x1F 0x90 come back as 8080.
std::uint16_t ZYLStreamReceiver::localPort(const ZYLSharedSocket& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (!socket || ::getsockname(socket->fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

platform::UniqueFd ZYLStreamReceiver::connectTCP(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICSERV;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* raw = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &raw) != 0 || raw == nullptr) {
    throw ZYLStreamReceiverError::socketUnavailable();
  }
  const std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(raw);
  // Tries the addresses in the resolver's order, IPv6 and IPv4 alike. A failed step closes that
  // descriptor and moves on; only an exhausted list throws.
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    platform::UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
    if (!fd) continue;
    // Set before connect, because on Linux the send time-out also limits how long connect blocks.
    if (!setTimeout(fd.get(), SO_RCVTIMEO, 12) || !setTimeout(fd.get(), SO_SNDTIMEO, 12)) continue;
    if (::connect(fd.get(), address->ai_addr, address->ai_addrlen) == 0) return fd;
  }
  throw ZYLStreamReceiverError::socketUnavailable();
}

void ZYLStreamReceiver::sendAll(ByteView data, int socket) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // send may accept less than offered: if 60 of 100 bytes go out, the next pass starts at offset
    // 60 with 40 left. MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE.
    const auto result = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (result < 1) {
      if (result < 0 && errno == EINTR) continue;
      throw ZYLStreamReceiverError::streamStopped();
    }
    sent += static_cast<std::size_t>(result);
  }
}

Bytes ZYLStreamReceiver::receiveExactly(std::size_t count, int socket) {
  Bytes buffer(count, 0);
  std::size_t received = 0;
  while (received < count) {
    const auto result = ::recv(socket, buffer.data() + received, count - received, 0);
    // A result of 0 means the peer closed early; throwing then keeps a partly filled buffer from
    // being returned as a full record.
    if (result < 1) {
      if (result < 0 && errno == EINTR) continue;
      throw ZYLStreamReceiverError::streamStopped();
    }
    received += static_cast<std::size_t>(result);
  }
  return buffer;
}

}  // namespace zyl::core
