#pragma once
// Answers UDP discovery datagrams on one port: each datagram goes to the
// owner's response function, and whatever bytes it returns go back to the
// sender in one datagram, a few a second at most to one sender
// (ZYLReplyBudget), so that a flood or a forged source cannot make it an
// amplifier. It reads nothing into the datagrams itself.
//
// Owns its socket and its serial queue, whose one task is the receive loop
// (0.5 s receive time-out). start(), stop() and the destructor may be called
// from any thread, the response function's own included: none of them waits
// for the loop there. The response is called on the queue, one datagram at
// a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_queue.hpp"

namespace zyl::core {

class ZYLDiscoveryResponder {
 public:
  // The reply to one datagram; nothing means no reply, empty bytes an empty
  // datagram. Called only for datagrams of at least one byte.
  using Response = std::function<std::optional<std::string>(std::string_view datagram)>;

  // Longer datagrams reach the response cut to this length.
  static constexpr std::size_t kDatagramBytes = 2048;
  static constexpr std::string_view kQueueLabel = "id.tavorin.zylstream.receiver.discovery";

  // Opens nothing yet.
  ZYLDiscoveryResponder(std::uint16_t port, Response response);
  // Stops the loop.
  ~ZYLDiscoveryResponder();
  ZYLDiscoveryResponder(const ZYLDiscoveryResponder&) = delete;
  ZYLDiscoveryResponder& operator=(const ZYLDiscoveryResponder&) = delete;

  // Binds 0.0.0.0:port (address reuse on) and starts the loop. Throws
  // ZYLDiscoveryClientError::socketUnavailable, with no socket left open,
  // when the socket cannot be made or bound. Does nothing while started.
  void start();
  // Shuts the socket down, which wakes a waiting receive, and ends the
  // loop; the socket closes once the loop lets go of it. Does nothing
  // when not started.
  void stop();

  // The bound port while started (the one the system chose for port 0),
  // else the port asked for.
  std::uint16_t port() const;
  // The open socket, -1 when none.
  int descriptor() const;

 private:
  struct Shared;
  struct Socket;
  static void receiveLoop(const Shared& shared, const Socket& socket);

  const std::shared_ptr<Shared> shared_;
  platform::SerialQueue queue_;  // last: destroyed (its loop waited for) first
};

}  // namespace zyl::core
