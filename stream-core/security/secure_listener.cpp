#include "stream-core/security/secure_listener.hpp"

#include <cassert>
#include <mutex>

#include <asio/bind_executor.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>

#include "platform/task_group.hpp"

namespace zyl::core {

struct ZYLSecureListener::State : std::enable_shared_from_this<State> {
  platform::Strand strand = platform::newStrand();
  std::shared_ptr<ZYLSecureTLS::Parameters> parameters;
  asio::ip::tcp::acceptor acceptor{strand};
  Duration connectionTimeout{};
  Handler handler;
  std::uint16_t requestedPort = 0;
  std::string bindAddress;  // empty: every interface
  std::shared_ptr<platform::TaskGroup> deliveries = std::make_shared<platform::TaskGroup>();

  mutable std::mutex mutex;
  bool started = false;
  bool cancelled = false;
  std::optional<std::uint16_t> boundPort;

  bool isCancelled() const {
    std::lock_guard lock(mutex);
    return cancelled;
  }

  // Strand only.
  void acceptNext() {
    acceptor.async_accept(
        strand, asio::bind_executor(strand, [self = shared_from_this()](const std::error_code& error,
                                                                        asio::ip::tcp::socket socket) {
          if (self->isCancelled() || !self->acceptor.is_open()) return;
          if (!error) self->handshake(std::move(socket));
          // A listener that fails for good simply stops delivering.
          if (!error || error == asio::error::connection_aborted || error == asio::error::no_descriptors)
            self->acceptNext();
        }));
  }

  void handshake(asio::ip::tcp::socket socket) {
    auto connection = ZYLSecureConnection::accepted(strand, parameters, std::move(socket));
    std::weak_ptr<platform::TaskGroup> weakDeliveries = deliveries;
    connection->start(0, true, connectionTimeout,
                      [connection, weakDeliveries, handler = handler](std::exception_ptr error) {
                        Result result = error ? Result(error) : Result(connection);
                        auto group = weakDeliveries.lock();
                        if (!group || !group->spawn([handler, result] { handler(result); })) connection->close();
                      });
  }
};

ZYLSecureListener::ZYLSecureListener(Passkey, std::shared_ptr<State> state) : state_(std::move(state)) {}

std::shared_ptr<ZYLSecureListener> ZYLSecureListener::create(std::uint16_t port, const ZYLDeviceIdentity& identity,
                                                             std::shared_ptr<ZYLTrustStore> trustStore,
                                                             ZYLPeerTrustPolicy policy, Duration connectionTimeout,
                                                             Handler handler, std::string bindAddress) {
  auto state = std::make_shared<State>();
  state->parameters = ZYLSecureTLS::parameters(identity, std::move(trustStore), std::move(policy), true);
  state->requestedPort = port;
  state->connectionTimeout = connectionTimeout;
  state->handler = std::move(handler);
  state->bindAddress = std::move(bindAddress);
  return std::make_shared<ZYLSecureListener>(Passkey{}, std::move(state));
}

ZYLSecureListener::~ZYLSecureListener() {
  cancel();
  state_->deliveries->close();
}

void ZYLSecureListener::start() {
  assert(!platform::onIoThread() && "start blocks; never call it on an I/O thread");
  auto& state = *state_;
  std::lock_guard lock(state.mutex);
  if (state.cancelled) throw ZYLSecureTransportError::disconnected();
  if (state.started) return;
  // Nothing runs on the acceptor before the first accept is posted below.
  std::error_code error;
  auto& acceptor = state.acceptor;
  const auto fail = [&](const std::error_code& cause) {
    std::error_code ignored;
    acceptor.close(ignored);
    throw ZYLSecureTransportError::network(cause.message());
  };
  // Both address families when the system has IPv6, IPv4 alone otherwise.
  asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v6(), state.requestedPort);
  if (!state.bindAddress.empty()) {
    const auto address = asio::ip::make_address(state.bindAddress, error);
    if (error) fail(error);
    endpoint = asio::ip::tcp::endpoint(address, state.requestedPort);
    acceptor.open(endpoint.protocol(), error);
    if (error) fail(error);
  } else if (acceptor.open(endpoint.protocol(), error); error) {
    endpoint = asio::ip::tcp::endpoint(asio::ip::tcp::v4(), state.requestedPort);
    acceptor.open(endpoint.protocol(), error);
    if (error) fail(error);
  } else {
    acceptor.set_option(asio::ip::v6_only(false), error);
  }
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (error) fail(error);
  acceptor.bind(endpoint, error);
  if (error) fail(error);
  acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) fail(error);
  const auto local = acceptor.local_endpoint(error);
  if (error) fail(error);
  state.boundPort = local.port();
  state.started = true;
  asio::post(state.strand, [self = state_] { self->acceptNext(); });
}

void ZYLSecureListener::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
  }
  asio::post(state_->strand, [self = state_] {
    std::error_code ignored;
    self->acceptor.close(ignored);
  });
}

std::optional<std::uint16_t> ZYLSecureListener::port() const {
  std::lock_guard lock(state_->mutex);
  return state_->boundPort;
}

}  // namespace zyl::core
