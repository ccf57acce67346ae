#include "stream-host/engine/session_socket.hpp"

#include <sys/socket.h>

namespace zyl::host {

void SessionSocket::shutDown() {
  std::lock_guard lock(lock_);
  if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
}

void SessionSocket::close() {
  std::lock_guard lock(lock_);
  socket_.reset();
}

}  // namespace zyl::host
