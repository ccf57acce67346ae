/*
 * Runs a TCP client's asynchronous socket work on one strand while the calling thread waits for
 * the outcome. start() waits on a gate that the timer, the resolver and the connect compete for;
 * the other calls wait on a promise that their handler fulfils. The resolver, socket and timer are
 * touched only on the strand once built, which is why even cancel() posts its work. start() must
 * succeed before data can be sent or received.
 */
#include "stream-core/control/impl/plain_connection.hpp"

#include <future>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/blocking_call.hpp"

namespace zyl::core {
namespace {

std::exception_ptr failureOf(const std::error_code& error) {
  // Pending work ends with this code when cancelOnStrand() closes the socket or cancels the
  // resolver, so a start that was cancelled reports a disconnect and not a network fault.
  if (error == asio::error::operation_aborted) return std::make_exception_ptr(ZYLSecureTransportError::disconnected());
  return std::make_exception_ptr(ZYLSecureTransportError::network(error.message()));
}

}  // namespace

ZYLPlainConnection::ZYLPlainConnection(std::string_view host, std::uint16_t port)
    : strand_(platform::newStrand()), host_(host), port_(port), resolver_(strand_), socket_(strand_), timer_(strand_) {
  if (port == 0) throw ZYLSecureTransportError::invalidPort();
}

// Handlers hold references too, so the last one may go on an I/O thread, where cancel() would
// throw. Destroying the members closes the socket without waiting.
ZYLPlainConnection::~ZYLPlainConnection() = default;

void ZYLPlainConnection::start(Duration timeout) {
  requireBlockingAllowed("ZYLPlainConnection::start");
  // Shared because handlers can outlive this call: after a time-out the aborted resolve or connect
  // still reports to the gate once wait() has returned.
  auto gate = std::make_shared<ZYLPlainConnectionGate>();
  auto self = shared_from_this();
  asio::post(strand_, [self, gate, timeout] {
    // One timer covers both resolving and connecting, so a slow name lookup leaves less time for
    // the connect.
    self->timer_.expires_after(timeout);
    self->timer_.async_wait([self, gate](const std::error_code& error) {
      if (error) return;
      // If the connect won just as the timer ran out, finish() returns false and the connected
      // socket stays open.
      if (gate->finish(std::make_exception_ptr(ZYLSecureTransportError::timeout()))) self->cancelOnStrand();
    });
    self->resolver_.async_resolve(
        self->host_, std::to_string(self->port_),
        [self, gate](const std::error_code& error, const asio::ip::tcp::resolver::results_type& endpoints) {
          if (error) {
            gate->finish(failureOf(error));
            return;
          }
          asio::async_connect(self->socket_, endpoints,
                              [self, gate](const std::error_code& connectError, const asio::ip::tcp::endpoint&) {
                                if (gate->finish(connectError ? failureOf(connectError) : nullptr))
                                  self->timer_.cancel();
                              });
        });
  });
  gate->wait();
}

void ZYLPlainConnection::send(platform::ByteView bytes) {
  requireBlockingAllowed("ZYLPlainConnection::send");
  std::promise<std::error_code> done;
  auto self = shared_from_this();
  // The view and the promise are captured without a copy. This holds because the caller stays
  // blocked below until the write handler has run, and that handler is the last to use either.
  asio::post(strand_, [self, bytes, &done] {
    asio::async_write(self->socket_, asio::buffer(bytes.data(), bytes.size()),
                      [&done](const std::error_code& error, std::size_t) { done.set_value(error); });
  });
  if (const auto error = done.get_future().get()) throw ZYLSecureTransportError::network(error.message());
}

std::pair<platform::Bytes, bool> ZYLPlainConnection::receive(std::size_t maximumBytes, TimePoint deadline) {
  requireBlockingAllowed("ZYLPlainConnection::receive");
  // The end of the stream is reported once by the socket; it stays ended.
  if (ended_) return {{}, true};
  platform::Bytes data(maximumBytes);
  struct Outcome {
    std::error_code error;
    std::size_t count = 0;
    bool late = false;
  };
  std::promise<Outcome> done;
  auto self = shared_from_this();
  asio::post(strand_, [self, &data, &done, deadline] {
    auto late = std::make_shared<bool>(false);  // strand only
    // The timer is the one start() used; setting a new expiry drops any wait left on it.
    self->timer_.expires_at(deadline);
    self->timer_.async_wait([self, late](const std::error_code& error) {
      if (error) return;
      *late = true;
      std::error_code ignored;
      // Only the pending operation is aborted; the socket stays open.
      self->socket_.cancel(ignored);
    });
    self->socket_.async_read_some(asio::buffer(data), [self, &done, late](const std::error_code& error,
                                                                          std::size_t count) {
      self->timer_.cancel();
      done.set_value({error, count, *late});
    });
  });
  const auto [error, count, late] = done.get_future().get();
  // Tested before the error, as the aborted read would otherwise be reported as a network failure.
  // Bytes that arrived just as the timer fired are still returned.
  if (late && count == 0) throw ZYLSecureTransportError::timeout();
  data.resize(count);
  if (error == asio::error::eof) {
    ended_ = true;
    return {std::move(data), true};
  }
  if (error) throw ZYLSecureTransportError::network(error.message());
  // Reached by a read that ends without error or data, as one with a maximumBytes of 0 does.
  if (count == 0) throw ZYLSecureTransportError::disconnected();
  return {std::move(data), false};
}

void ZYLPlainConnection::cancel() {
  requireBlockingAllowed("ZYLPlainConnection::cancel");
  std::promise<void> done;
  auto self = shared_from_this();
  asio::post(strand_, [self, &done] {
    self->cancelOnStrand();
    done.set_value();
  });
  // Waits until the strand has closed the socket, so the connection is shut when cancel() returns.
  done.get_future().wait();
}

void ZYLPlainConnection::cancelOnStrand() {
  std::error_code ignored;
  resolver_.cancel();
  timer_.cancel();
  socket_.close(ignored);
}

}  // namespace zyl::core
