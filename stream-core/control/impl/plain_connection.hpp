#pragma once
// The control client's one unencrypted TCP client: a start bounded by a
// time-out, whole-buffer sends and bounded reads. Used to time how fast a
// host answers and to download the network-test payload from hosts that
// serve it over plain HTTP.
//
// Shared ownership (create with std::make_shared). The socket work runs on
// the connection's strand of the transport's I/O runtime; the public calls
// block their caller and, made on one of that runtime's threads, throw
// std::logic_error instead. One read and one send at a time; cancel() may be called from any thread. The
// user cancels the connection when done; the last reference also closes it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <asio/ip/tcp.hpp>

#include "platform/keychain.hpp"
#include "platform/completion_gate.hpp"
#include "platform/io_runtime.hpp"

namespace zyl::core {

// Lets exactly one of ready, failed, cancelled or time-out decide how a
// start ends; later outcomes change nothing. Shared between the waiting
// caller and the callbacks.
class ZYLPlainConnectionGate {
 public:
  // A null failure is success. True when this call decided the outcome.
  bool finish(std::exception_ptr failure) { return gate_.finish(std::move(failure)); }
  // Blocks until decided; throws the failure.
  void wait() { gate_.wait(); }

 private:
  platform::CompletionGate gate_;
};

class ZYLPlainConnection : public std::enable_shared_from_this<ZYLPlainConnection> {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = platform::MonotonicClock::time_point;

  // Nothing opens yet. Port 0 is ZYLSecureTransportError::invalidPort.
  ZYLPlainConnection(std::string_view host, std::uint16_t port);
  ~ZYLPlainConnection();
  ZYLPlainConnection(const ZYLPlainConnection&) = delete;
  ZYLPlainConnection& operator=(const ZYLPlainConnection&) = delete;

  // Resolves and connects; returns once connected. Not connected within
  // `timeout` is timeout (and the connection is cancelled), a failure is
  // network with its description, a cancel first is disconnected.
  void start(Duration timeout);
  // Sends every byte; a failure is network.
  void send(platform::ByteView bytes);
  // 1 to maximumBytes bytes and whether the stream has ended; a closed
  // stream gives (nothing, true). Nothing by `deadline` (on the platform's
  // monotonic clock) is timeout, any other failure network.
  std::pair<platform::Bytes, bool> receive(std::size_t maximumBytes, TimePoint deadline);
  // Ends the connection; operations in progress and later ones fail.
  void cancel();

 private:
  void cancelOnStrand();

  platform::Strand strand_;
  std::string host_;
  std::uint16_t port_;
  asio::ip::tcp::resolver resolver_;
  asio::ip::tcp::socket socket_;
  platform::MonotonicTimer timer_;
  bool ended_ = false;  // used by the one reader at a time
};

}  // namespace zyl::core
