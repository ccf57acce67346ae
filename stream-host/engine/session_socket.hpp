#pragma once
// The running session's end of the bridged socket, shared between the
// session, which reads, writes and finally closes it, and the operations
// that stop a session from other threads by shutting it down. Both happen
// under one lock, so a stop never reaches a descriptor number that was
// closed meanwhile and perhaps given to another file.
#include <mutex>

#include "platform/unique_fd.hpp"

namespace zyl::host {

class SessionSocket {
 public:
  explicit SessionSocket(platform::UniqueFd socket) : number_(socket.get()), socket_(std::move(socket)) {}
  SessionSocket(const SessionSocket&) = delete;
  SessionSocket& operator=(const SessionSocket&) = delete;

  // The descriptor, for the session that owns it; valid until close().
  int get() const { return number_; }
  // Shuts it down for reading and writing; nothing once closed.
  void shutDown();
  // Closes it; later shutDown() calls do nothing.
  void close();

 private:
  const int number_;
  std::mutex lock_;
  platform::UniqueFd socket_;
};

}  // namespace zyl::host
