#pragma once
// The UDP media socket of a phone or tablet host session, shared by the
// session (which sends on it) and the threads that read from it, with an
// event descriptor beside it. Closing the session wakes every poller and
// drops its share: the descriptor closes with its last holder, so no thread
// ever polls or reads a number the kernel has meanwhile given to another
// socket. Thread-safe.
#include <memory>

#include "platform/unique_fd.hpp"

namespace zyl::core {

class ZYLHostMediaSocket {
 public:
  // Takes the socket; throws ZYLAppleHostError::receiverUnavailable when it
  // is not open or no wake-up descriptor can be made.
  explicit ZYLHostMediaSocket(platform::UniqueFd socket);
  ZYLHostMediaSocket(const ZYLHostMediaSocket&) = delete;
  ZYLHostMediaSocket& operator=(const ZYLHostMediaSocket&) = delete;

  int descriptor() const { return socket_.get(); }
  // Readable once wake() was called; poll it beside descriptor().
  int wakeDescriptor() const { return wake_.get(); }
  // Tells every poller to stop; harmless to repeat.
  void wake() const;

 private:
  platform::UniqueFd socket_;
  platform::UniqueFd wake_;
};

}  // namespace zyl::core
