#pragma once
// The listening socket under the host's TLS servers: bound and listening
// once made, it hands every accepted TCP connection, still plain, to its
// handler. The server wraps it in TLS with its own parameters.
//
// Accepts run on a strand of the platform's I/O runtime, so the handler
// must not block (servers post the connection to their own queue). cancel()
// may be called from any thread; no handler call starts after it returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/unique_fd.hpp"
#include "stream-core/security/admission_policy.hpp"

namespace zyl::host {

class TCPListener {
 public:
  using Handler = std::function<void(platform::UniqueFd accepted)>;

  // Listens on a numeric IPv4 or IPv6 address and port (0: any free port);
  // an IPv6 socket also takes IPv4 peers. Throws std::system_error when the
  // socket cannot be bound or listen.
  TCPListener(const std::string& address, std::uint16_t port, Handler handler);
  ~TCPListener();  // cancels
  TCPListener(const TCPListener&) = delete;
  TCPListener& operator=(const TCPListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Stops accepting and closes the socket. Idempotent.
  void cancel();

 private:
  struct State;  // shared with the pending accept
  std::shared_ptr<State> state_;
  std::uint16_t port_ = 0;
};

using AdmissionPlace = std::shared_ptr<core::ZYLAdmissionPolicy::Place>;

// A TCPListener handler that runs every accepted socket through `policy`:
// the socket takes a place for its peer's address and reaches `ready`
// (with that place, on a thread of the I/O runtime, so it must not block)
// only once the peer has sent its first byte. A peer that stays silent
// past the policy's deadline, or whose place a newer connection needs, is
// closed without costing a thread.
TCPListener::Handler admitting(std::shared_ptr<core::ZYLAdmissionPolicy> policy,
                               std::function<void(platform::UniqueFd accepted, AdmissionPlace place)> ready);

}  // namespace zyl::host
