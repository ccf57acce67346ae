/*
 * Loops over send and recv until the whole buffer has passed, because a stream socket may move
 * fewer bytes than asked.
 */
#include "stream-host/engine/network/engine_socket_io.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "stream-host/profile/protocol_error.hpp"

namespace zyl::host {

void sendAll(int socket, core::ByteView data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const auto written = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    // A signal arrived before anything moved, so the same range is tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw ZYLProtocolError::disconnected();
    sent += static_cast<std::size_t>(written);
  }
}

core::Bytes readExactly(int socket, std::int64_t count) {
  if (count < 1) return {};
  core::Bytes bytes(static_cast<std::size_t>(count));
  std::size_t received = 0;
  while (received < bytes.size()) {
    const auto read = ::recv(socket, bytes.data() + received, bytes.size() - received, 0);
    if (read < 0 && errno == EINTR) continue;
    // Zero means the peer closed its side; bytes already read are dropped with the throw.
    if (read <= 0) throw ZYLProtocolError::disconnected();
    received += static_cast<std::size_t>(read);
  }
  return bytes;
}

}  // namespace zyl::host
