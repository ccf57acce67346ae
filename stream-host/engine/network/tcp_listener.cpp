#include "stream-host/engine/network/tcp_listener.hpp"

#include <mutex>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include "platform/io_runtime.hpp"

namespace zyl::host {

struct TCPListener::State : std::enable_shared_from_this<State> {
  State(Handler handler) : strand(platform::newStrand()), acceptor(strand), handler(std::move(handler)) {}

  void acceptNext() {
    acceptor.async_accept([self = shared_from_this()](const asio::error_code& error, asio::ip::tcp::socket peer) {
      if (error == asio::error::operation_aborted || !self->acceptor.is_open()) return;
      if (!error) {
        asio::error_code ignored;
        platform::UniqueFd accepted(peer.release(ignored));
        std::lock_guard lock(self->handlerLock);
        if (self->handler) self->handler(std::move(accepted));
      }
      // A failed accept (no descriptors left, a connection reset while
      // queued) costs that connection only.
      self->acceptNext();
    });
  }

  platform::Strand strand;
  asio::ip::tcp::acceptor acceptor;  // touched on the strand once accepting
  std::mutex handlerLock;
  Handler handler;  // under handlerLock; empty once cancelled
};

TCPListener::TCPListener(const std::string& address, std::uint16_t port, Handler handler)
    : state_(std::make_shared<State>(std::move(handler))) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(address), port);
  auto& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  port_ = acceptor.local_endpoint().port();
  asio::post(state_->strand, [state = state_] { state->acceptNext(); });
}

TCPListener::~TCPListener() { cancel(); }

void TCPListener::cancel() {
  {
    std::lock_guard lock(state_->handlerLock);
    if (!state_->handler) return;
    state_->handler = nullptr;
  }
  asio::post(state_->strand, [state = state_] {
    asio::error_code ignored;
    state->acceptor.close(ignored);
  });
}

}  // namespace zyl::host
