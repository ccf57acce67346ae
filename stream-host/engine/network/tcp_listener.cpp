/*
 * Accepts TCP connections one after another on a strand and passes each descriptor to a handler;
 * admitting() builds a handler that first waits for the peer's first byte. Each pending accept or
 * timer holds a reference to State, which can therefore outlive the TCPListener. cancel() empties
 * the handler under its lock and then posts the closing of the socket to the strand, where the
 * acceptor is used.
 */
#include "stream-host/engine/network/tcp_listener.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>

#include "platform/io_runtime.hpp"
#include "stream-host/engine/network/peer_address.hpp"

namespace zyl::host {

// Waits after a failed accept: a connection still queued (for want of
// descriptors, say) keeps the socket readable, so retrying at once would
// spin. Doubles from the first to the last; an accept that succeeds resets it.
constexpr platform::MonotonicClock::duration kFirstBackOff = std::chrono::milliseconds(5);
constexpr platform::MonotonicClock::duration kLongestBackOff = std::chrono::seconds(1);

struct TCPListener::State : std::enable_shared_from_this<State> {
  State(Handler handler)
      : strand(platform::newStrand()), acceptor(strand), backOffTimer(strand), handler(std::move(handler)) {}

  void acceptNext() {
    acceptor.async_accept([self = shared_from_this()](const asio::error_code& error, asio::ip::tcp::socket peer) {
      // Closing the acceptor aborts a pending accept; the second test catches one that had already
      // completed when the close ran.
      if (error == asio::error::operation_aborted || !self->acceptor.is_open()) return;
      if (error) return self->waitBeforeAccepting();
      self->backOff = {};
      asio::error_code ignored;
      // release() takes the descriptor away from asio, leaving UniqueFd as its only owner.
      platform::UniqueFd accepted(peer.release(ignored));
      {
        // Held during the call, so cancel() waits for a running handler. For the same reason a
        // handler must not cancel its own listener: the mutex is not recursive.
        std::lock_guard lock(self->handlerLock);
        if (self->handler) self->handler(std::move(accepted));
      }
      self->acceptNext();
    });
  }

  void waitBeforeAccepting() {
    // Repeated failures wait 5, 10, 20, 40, 80, 160, 320 and 640 ms, then 1 s each, as 1280 ms
    // exceeds the cap.
    backOff = backOff == platform::MonotonicClock::duration::zero() ? kFirstBackOff
                                                                    : std::min(backOff * 2, kLongestBackOff);
    backOffTimer.expires_after(backOff);
    backOffTimer.async_wait([self = shared_from_this()](const asio::error_code& error) {
      // The timer may already have expired when cancel() closes the acceptor, so the error alone
      // does not tell.
      if (error || !self->acceptor.is_open()) return;
      self->acceptNext();
    });
  }

  platform::Strand strand;
  asio::ip::tcp::acceptor acceptor;  // touched on the strand once accepting
  platform::MonotonicTimer backOffTimer;  // strand only
  platform::MonotonicClock::duration backOff{};  // strand only; zero while accepts succeed
  std::mutex handlerLock;
  Handler handler;  // under handlerLock; empty once cancelled
};

// Any setup step may throw, and accepting is posted only after the last one, so a failed
// constructor leaves no pending work.
TCPListener::TCPListener(const std::string& address, std::uint16_t port, Handler handler)
    : state_(std::make_shared<State>(std::move(handler))) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
  auto& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  // "::" takes IPv4 peers too, as v4-mapped addresses.
  if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(false));
  acceptor.bind(endpoint);
  acceptor.listen();
  // Asks the socket, because with port 0 the system picks the number.
  port_ = acceptor.local_endpoint().port();
  asio::post(state_->strand, [state = state_] { state->acceptNext(); });
}

TCPListener::~TCPListener() { cancel(); }

void TCPListener::cancel() {
  {
    std::lock_guard lock(state_->handlerLock);
    // An empty handler marks a listener already cancelled, so the destructor can follow an
    // explicit cancel().
    if (!state_->handler) return;
    state_->handler = nullptr;
  }
  asio::post(state_->strand, [state = state_] {
    asio::error_code ignored;
    state->acceptor.close(ignored);
    state->backOffTimer.cancel();
  });
}

TCPListener::Handler admitting(std::shared_ptr<core::ZYLAdmissionPolicy> policy,
                               std::function<void(platform::UniqueFd accepted, AdmissionPlace place)> ready) {
  return [policy = std::move(policy), ready = std::move(ready)](platform::UniqueFd accepted) {
    // The peer's address is read before the descriptor is moved on. The callback keeps the place
    // alive until `ready` receives it.
    auto place = policy->admit(peerHost(accepted.get()));
    core::awaitFirstByte(place, std::move(accepted),
                         [place, ready](platform::UniqueFd spoken) { ready(std::move(spoken), place); });
  };
}

}  // namespace zyl::host
